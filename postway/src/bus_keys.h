#pragma once

#include <string>

namespace PostwayNameSpace::keys {

// One CURVE key pair in binary form (32 bytes each); both empty when there is none.
struct KeyPair
{
    std::string publicKey;
    std::string secretKey;
    bool valid() const { return !publicKey.empty() && !secretKey.empty(); }
};

// The key files as they are now. A file counts only when it is a regular file of the user, mode 0600, of
// its exact size; each read looks again. Any thread.
KeyPair agentKeys();
std::string agentPublicKey();
// The client pair, made when there is none yet (the first pair made stays when programs race).
KeyPair clientKeys();

// The agent's part, for BusKeys::CreateOrKeep: keeps valid, consistent files and replaces the others.
bool createOrKeepAll();

} // namespace PostwayNameSpace::keys
