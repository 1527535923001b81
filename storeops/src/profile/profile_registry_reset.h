#pragma once

namespace storeops {

// Forgets every registered profile; the next use of ProfileManager loads them from the store again.
void clearProfileRegistry();

} // namespace storeops
