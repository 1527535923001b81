/*
 * Maps the error name shown on the engine's error page to a category, a code and a name, and
 * builds the web application's error-page address from it. The tables are turned into two hashes
 * once, on first use. Names, including later aliases, map to codes, and codes map to the NetError
 * of the table holding them. netErrorFromName accepts only well-formed names: it gives a catch-all
 * error for unlisted ones and refuses the "ignored" category, so no error page is shown for those.
 * errorPageUrl puts the result into a route of the application's own kivra scheme, which
 * showErrorPage in the client refuses to treat as a new failure.
 */
#include "cefclient/net_error_tables.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

namespace cefclient {

namespace {

// A code and its name as the error page writes it; the tables below are static and never freed.
struct Entry
{
    int code;
    const char* name;
};

// The engine's network errors by the category the error page shows, as the web application knows them.
// clang-format off
const Entry kIgnored[] = {
    { 0, "ERR_NO_ERROR" },
    { -3, "ERR_ABORTED" },
};
// clang-format on

// clang-format off
const Entry kNet[] = {
    { -106, "ERR_INTERNET_DISCONNECTED" },
    { -109, "ERR_ADDRESS_UNREACHABLE" },
    { -111, "ERR_TUNNEL_CONNECTION_FAILED" },
    { -115, "ERR_PROXY_AUTH_UNSUPPORTED" },
    { -118, "ERR_CONNECTION_TIMED_OUT" },
    { -120, "ERR_SOCKS_CONNECTION_FAILED" },
    { -121, "ERR_SOCKS_CONNECTION_HOST_UNREACHABLE" },
    { -127, "ERR_PROXY_AUTH_REQUESTED" },
    { -130, "ERR_PROXY_CONNECTION_FAILED" },
    { -131, "ERR_MANDATORY_PROXY_CONFIGURATION_FAILED" },
    { -136, "ERR_PROXY_CERTIFICATE_INVALID" },
    { -138, "ERR_NETWORK_ACCESS_DENIED" },
    { -140, "ERR_HTTPS_PROXY_TUNNEL_RESPONSE" },
};
// clang-format on

// clang-format off
const Entry kDns[] = {
    { -105, "ERR_NAME_NOT_RESOLVED" },
    { -119, "ERR_HOST_RESOLVER_QUEUE_TOO_LARGE" },
    { -137, "ERR_NAME_RESOLUTION_FAILED" },
    { -800, "ERR_DNS_MALFORMED_RESPONSE" },
    { -801, "ERR_DNS_SERVER_REQUIRES_TCP" },
    { -802, "ERR_DNS_SERVER_FAILED" },
    { -803, "ERR_DNS_TIMED_OUT" },
    { -804, "ERR_DNS_CACHE_MISS" },
    { -805, "ERR_DNS_SEARCH_EMPTY" },
    { -806, "ERR_DNS_SORT_ERROR" },
};
// clang-format on

// clang-format off
const Entry kServer[] = {
    { -100, "ERR_CONNECTION_CLOSED" },
    { -101, "ERR_CONNECTION_RESET" },
    { -102, "ERR_CONNECTION_REFUSED" },
    { -103, "ERR_CONNECTION_ABORTED" },
    { -104, "ERR_CONNECTION_FAILED" },
    { -107, "ERR_SSL_PROTOCOL_ERROR" },
    { -108, "ERR_ADDRESS_INVALID" },
    { -110, "ERR_SSL_CLIENT_AUTH_CERT_NEEDED" },
    { -112, "ERR_NO_SSL_VERSIONS_ENABLED" },
    { -113, "ERR_SSL_VERSION_OR_CIPHER_MISMATCH" },
    { -114, "ERR_SSL_RENEGOTIATION_REQUESTED" },
    { -116, "ERR_CERT_ERROR_IN_SSL_RENEGOTIATION" },
    { -117, "ERR_BAD_SSL_CLIENT_AUTH_CERT" },
    { -123, "ERR_SSL_NO_RENEGOTIATION" },
    { -125, "ERR_SSL_DECOMPRESSION_FAILURE_ALERT" },
    { -126, "ERR_SSL_BAD_RECORD_MAC_ALERT" },
    { -128, "ERR_SSL_UNSAFE_NEGOTIATION" },
    { -129, "ERR_SSL_WEAK_SERVER_EPHEMERAL_DH_KEY" },
    { -132, "ERR_ESET_ANTI_VIRUS_SSL_INTERCEPTION" },
    { -134, "ERR_SSL_CLIENT_AUTH_PRIVATE_KEY_ACCESS_DENIED" },
    { -135, "ERR_SSL_CLIENT_AUTH_CERT_NO_PRIVATE_KEY" },
    { -141, "ERR_SSL_CLIENT_AUTH_SIGNATURE_FAILED" },
    { -148, "ERR_SSL_HANDSHAKE_NOT_COMPLETED" },
    { -149, "ERR_SSL_BAD_PEER_PUBLIC_KEY" },
    { -150, "ERR_SSL_PINNED_KEY_NOT_IN_CERT_CHAIN" },
    { -153, "ERR_SSL_DECRYPT_ERROR_ALERT" },
    { -156, "ERR_SSL_SERVER_CERT_CHANGED" },
    { -157, "ERR_SSL_INAPPROPRIATE_FALLBACK" },
    { -159, "ERR_SSL_UNRECOGNIZED_NAME_ALERT" },
    { -164, "ERR_SSL_CLIENT_AUTH_CERT_BAD_FORMAT" },
    { -200, "ERR_CERT_COMMON_NAME_INVALID" },
    { -201, "ERR_CERT_DATE_INVALID" },
    { -202, "ERR_CERT_AUTHORITY_INVALID" },
    { -203, "ERR_CERT_CONTAINS_ERRORS" },
    { -204, "ERR_CERT_NO_REVOCATION_MECHANISM" },
    { -205, "ERR_CERT_UNABLE_TO_CHECK_REVOCATION" },
    { -206, "ERR_CERT_REVOKED" },
    { -207, "ERR_CERT_INVALID" },
    { -208, "ERR_CERT_WEAK_SIGNATURE_ALGORITHM" },
    { -210, "ERR_CERT_NON_UNIQUE_NAME" },
    { -211, "ERR_CERT_WEAK_KEY" },
    { -212, "ERR_CERT_NAME_CONSTRAINT_VIOLATION" },
    { -213, "ERR_CERT_END" },
    { -300, "ERR_INVALID_URL" },
    { -301, "ERR_DISALLOWED_URL_SCHEME" },
    { -302, "ERR_UNKNOWN_URL_SCHEME" },
    { -310, "ERR_TOO_MANY_REDIRECTS" },
    { -311, "ERR_UNSAFE_REDIRECT" },
    { -312, "ERR_UNSAFE_PORT" },
    { -320, "ERR_INVALID_RESPONSE" },
    { -321, "ERR_INVALID_CHUNKED_ENCODING" },
    { -322, "ERR_METHOD_NOT_SUPPORTED" },
    { -323, "ERR_UNEXPECTED_PROXY_AUTH" },
    { -324, "ERR_EMPTY_RESPONSE" },
    { -325, "ERR_RESPONSE_HEADERS_TOO_BIG" },
    { -326, "ERR_PAC_STATUS_NOT_OK" },
    { -327, "ERR_PAC_SCRIPT_FAILED" },
    { -328, "ERR_REQUEST_RANGE_NOT_SATISFIABLE" },
    { -329, "ERR_MALFORMED_IDENTITY" },
    { -330, "ERR_CONTENT_DECODING_FAILED" },
    { -331, "ERR_NETWORK_IO_SUSPENDED" },
    { -332, "ERR_SYN_REPLY_NOT_RECEIVED" },
    { -333, "ERR_ENCODING_CONVERSION_FAILED" },
    { -334, "ERR_UNRECOGNIZED_FTP_DIRECTORY_LISTING_FORMAT" },
    { -335, "ERR_INVALID_SPDY_STREAM" },
    { -336, "ERR_NO_SUPPORTED_PROXIES" },
    { -337, "ERR_SPDY_PROTOCOL_ERROR" },
    { -338, "ERR_INVALID_AUTH_CREDENTIALS" },
    { -339, "ERR_UNSUPPORTED_AUTH_SCHEME" },
    { -340, "ERR_ENCODING_DETECTION_FAILED" },
    { -341, "ERR_MISSING_AUTH_CREDENTIALS" },
    { -342, "ERR_UNEXPECTED_SECURITY_LIBRARY_STATUS" },
    { -343, "ERR_MISCONFIGURED_AUTH_ENVIRONMENT" },
    { -344, "ERR_UNDOCUMENTED_SECURITY_LIBRARY_STATUS" },
    { -345, "ERR_RESPONSE_BODY_TOO_BIG_TO_DRAIN" },
    { -346, "ERR_RESPONSE_HEADERS_MULTIPLE_CONTENT_LENGTH" },
    { -347, "ERR_INCOMPLETE_SPDY_HEADERS" },
    { -348, "ERR_PAC_NOT_IN_DHCP" },
    { -349, "ERR_RESPONSE_HEADERS_MULTIPLE_CONTENT_DISPOSITION" },
    { -350, "ERR_RESPONSE_HEADERS_MULTIPLE_LOCATION" },
    { -351, "ERR_SPDY_SERVER_REFUSED_STREAM" },
    { -352, "ERR_SPDY_PING_FAILED" },
    { -354, "ERR_CONTENT_LENGTH_MISMATCH" },
    { -355, "ERR_INCOMPLETE_CHUNKED_ENCODING" },
    { -356, "ERR_QUIC_PROTOCOL_ERROR" },
    { -357, "ERR_RESPONSE_HEADERS_TRUNCATED" },
    { -358, "ERR_QUIC_HANDSHAKE_FAILED" },
    { -359, "ERR_REQUEST_FOR_SECURE_RESOURCE_OVER_INSECURE_QUIC" },
    { -360, "ERR_SPDY_INADEQUATE_TRANSPORT_SECURITY" },
    { -361, "ERR_SPDY_FLOW_CONTROL_ERROR" },
    { -362, "ERR_SPDY_FRAME_SIZE_ERROR" },
    { -363, "ERR_SPDY_COMPRESSION_ERROR" },
    { -364, "ERR_PROXY_AUTH_REQUESTED_WITH_NO_CONNECTION" },
};
// clang-format on

// clang-format off
const Entry kUnknow[] = {
    { -1, "ERR_IO_PENDING" },
    { -2, "ERR_FAILED" },
    { -4, "ERR_INVALID_ARGUMENT" },
    { -5, "ERR_INVALID_HANDLE" },
    { -6, "ERR_FILE_NOT_FOUND" },
    { -7, "ERR_TIMED_OUT" },
    { -8, "ERR_FILE_TOO_BIG" },
    { -9, "ERR_UNEXPECTED" },
    { -10, "ERR_ACCESS_DENIED" },
    { -11, "ERR_NOT_IMPLEMENTED" },
    { -12, "ERR_INSUFFICIENT_RESOURCES" },
    { -13, "ERR_OUT_OF_MEMORY" },
    { -14, "ERR_UPLOAD_FILE_CHANGED" },
    { -15, "ERR_SOCKET_NOT_CONNECTED" },
    { -16, "ERR_FILE_EXISTS" },
    { -17, "ERR_FILE_PATH_TOO_LONG" },
    { -18, "ERR_FILE_NO_SPACE" },
    { -19, "ERR_FILE_VIRUS_INFECTED" },
    { -20, "ERR_BLOCKED_BY_CLIENT" },
    { -21, "ERR_NETWORK_CHANGED" },
    { -22, "ERR_BLOCKED_BY_ADMINISTRATOR" },
    { -23, "ERR_SOCKET_IS_CONNECTED" },
    { -24, "ERR_BLOCKED_ENROLLMENT_CHECK_PENDING" },
    { -122, "ERR_NPN_NEGOTIATION_FAILED" },
    { -124, "ERR_WINSOCK_UNEXPECTED_WRITTEN_BYTES" },
    { -133, "ERR_PRECONNECT_MAX_SOCKET_LIMIT" },
    { -139, "ERR_TEMPORARILY_THROTTLED" },
    { -142, "ERR_MSG_TOO_BIG" },
    { -143, "ERR_SPDY_SESSION_ALREADY_EXISTS" },
    { -145, "ERR_WS_PROTOCOL_ERROR" },
    { -146, "ERR_PROTOCOL_SWITCHED" },
    { -147, "ERR_ADDRESS_IN_USE" },
    { -151, "ERR_CLIENT_AUTH_CERT_TYPE_UNSUPPORTED" },
    { -152, "ERR_ORIGIN_BOUND_CERT_GENERATION_TYPE_MISMATCH" },
    { -154, "ERR_WS_THROTTLE_QUEUE_TOO_LARGE" },
    { -155, "ERR_TOO_MANY_SOCKET_STREAMS" },
    { -158, "ERR_CT_NO_SCTS_VERIFIED_OK" },
    { -160, "ERR_SOCKET_SET_RECEIVE_BUFFER_SIZE_ERROR" },
    { -161, "ERR_SOCKET_SET_SEND_BUFFER_SIZE_ERROR" },
    { -162, "ERR_SOCKET_RECEIVE_BUFFER_SIZE_UNCHANGEABLE" },
    { -163, "ERR_SOCKET_SEND_BUFFER_SIZE_UNCHANGEABLE" },
    { -400, "ERR_CACHE_MISS" },
    { -401, "ERR_CACHE_READ_FAILURE" },
    { -402, "ERR_CACHE_WRITE_FAILURE" },
    { -403, "ERR_CACHE_OPERATION_NOT_SUPPORTED" },
    { -404, "ERR_CACHE_OPEN_FAILURE" },
    { -405, "ERR_CACHE_CREATE_FAILURE" },
    { -406, "ERR_CACHE_RACE" },
    { -407, "ERR_CACHE_CHECKSUM_READ_FAILURE" },
    { -408, "ERR_CACHE_CHECKSUM_MISMATCH" },
    { -409, "ERR_CACHE_LOCK_TIMEOUT" },
    { -501, "ERR_INSECURE_RESPONSE" },
    { -502, "ERR_NO_PRIVATE_KEY_FOR_CERT" },
    { -503, "ERR_ADD_USER_CERT_FAILED" },
    { -601, "ERR_FTP_FAILED" },
    { -602, "ERR_FTP_SERVICE_UNAVAILABLE" },
    { -603, "ERR_FTP_TRANSFER_ABORTED" },
    { -604, "ERR_FTP_FILE_BUSY" },
    { -605, "ERR_FTP_SYNTAX_ERROR" },
    { -606, "ERR_FTP_COMMAND_NOT_SUPPORTED" },
    { -607, "ERR_FTP_BAD_COMMAND_SEQUENCE" },
    { -701, "ERR_PKCS12_IMPORT_BAD_PASSWORD" },
    { -702, "ERR_PKCS12_IMPORT_FAILED" },
    { -703, "ERR_IMPORT_CA_CERT_NOT_CA" },
    { -704, "ERR_IMPORT_CERT_ALREADY_EXISTS" },
    { -705, "ERR_IMPORT_CA_CERT_FAILED" },
    { -706, "ERR_IMPORT_SERVER_CERT_FAILED" },
    { -707, "ERR_PKCS12_IMPORT_INVALID_MAC" },
    { -708, "ERR_PKCS12_IMPORT_INVALID_FILE" },
    { -709, "ERR_PKCS12_IMPORT_UNSUPPORTED" },
    { -710, "ERR_KEY_GENERATION_FAILED" },
    { -711, "ERR_ORIGIN_BOUND_CERT_GENERATION_FAILED" },
    { -712, "ERR_PRIVATE_KEY_EXPORT_FAILED" },
    { -713, "ERR_SELF_SIGNED_CERT_GENERATION_FAILED" },
    { -714, "ERR_CERT_DATABASE_CHANGED" },
    { -715, "ERR_CHANNEL_ID_IMPORT_FAILED" },
};
// clang-format on
// Names the engine's later versions gave to errors of the tables, mapped to their code.
// clang-format off
const Entry kAliases[] = {
    { -122, "ERR_ALPN_NEGOTIATION_FAILED" },
    { -140, "ERR_HTTPS_PROXY_TUNNEL_RESPONSE_REDIRECT" },
    { -337, "ERR_HTTP2_PROTOCOL_ERROR" },
    { -347, "ERR_INCOMPLETE_HTTP2_HEADERS" },
    { -351, "ERR_HTTP2_SERVER_REFUSED_STREAM" },
    { -352, "ERR_HTTP2_PING_FAILED" },
    { -360, "ERR_HTTP2_INADEQUATE_TRANSPORT_SECURITY" },
    { -361, "ERR_HTTP2_FLOW_CONTROL_ERROR" },
    { -362, "ERR_HTTP2_FRAME_SIZE_ERROR" },
    { -363, "ERR_HTTP2_COMPRESSION_ERROR" },
};
// clang-format on

struct Tables
{
    QHash<QString, int> codeOfName; // every listed name and alias
    QHash<int, NetError> errorOfCode; // the first table holding the code wins
};

// Every name is inserted, a later insert replacing the code of an equal name; a code keeps the
// category of the first table that lists it.
template <std::size_t N> void addTable(Tables& tables, const char* category, const Entry (&entries)[N])
{
    for (const Entry& entry : entries) {
        const QString name = QString::fromLatin1(entry.name);
        tables.codeOfName.insert(name, entry.code);
        // Keeps the earlier table's entry, so the order of addTable calls sets which category a
        // shared code gets.
        if (!tables.errorOfCode.contains(entry.code))
            tables.errorOfCode.insert(
                entry.code, NetError { QString::fromLatin1(category), entry.code, name });
    }
}

// Built by the first caller; the initialisation of a function-local static runs once, even under
// concurrent first calls.
const Tables& tables()
{
    static const Tables filled = [] {
        Tables t;
        addTable(t, "ignored", kIgnored);
        addTable(t, "net", kNet);
        addTable(t, "dns", kDns);
        addTable(t, "server", kServer);
        // Order decides precedence for a code listed twice: ignored, net, dns, server, unknow.
        addTable(t, "unknow", kUnknow);
        // Aliases add names only, never a NetError. Each alias code is listed in a table, so the
        // lookup by code finds that table's entry: ERR_HTTP2_PROTOCOL_ERROR gives -337, category
        // "server", name "ERR_SPDY_PROTOCOL_ERROR".
        for (const Entry& alias : kAliases)
            t.codeOfName.insert(QString::fromLatin1(alias.name), alias.code);
        return t;
    }();
    return filled;
}

} // namespace

// True with error filled when an error page should be shown; false leaves error untouched.
bool netErrorFromName(const QString& errorName, NetError& error)
{
    // Rejects text that is not an error name, such as the empty string the page script returns
    // when no ".error-code" element exists.
    static const QRegularExpression errorNamePattern(QStringLiteral("^ERR_[A-Z0-9_]+$"));
    // Surrounding whitespace of the element's text is ignored.
    const QString name = errorName.trimmed();
    if (!errorNamePattern.match(name).hasMatch())
        return false;
    const auto code = tables().codeOfName.constFind(name);
    if (code == tables().codeOfName.constEnd()) {
        // A well-formed but unlisted name, such as "ERR_FOO", still gets a page, under the
        // "unknow" category with code -2.
        error = NetError { QStringLiteral("unknow"), -2, QStringLiteral("UNKNOWN_ERROR") };
        return true;
    }
    // Found by code, so an alias reports the table's own name rather than the alias.
    const NetError found = tables().errorOfCode.value(code.value());
    // ERR_NO_ERROR (0) and ERR_ABORTED (-3) show no error page, so an aborted load leaves the page
    // as it is.
    if (found.category == QLatin1String("ignored"))
        return false;
    error = found;
    return true;
}

// The failed address and the error name are percent-encoded so that they cannot break the
// fragment's query; the category and the number need no encoding.
QString errorPageUrl(const NetError& error, const QString& failedUrl)
{
    const auto encode
        = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return QStringLiteral("kivra://dist/index.html#/error/%1?code=%2&message=%3&url=%4")
        .arg(error.category, QString::number(error.code), encode(error.name), encode(failedUrl));
}

} // namespace cefclient
