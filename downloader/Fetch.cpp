/*
 * Fetches a short text over HTTP, synchronously, with one deadline for the whole fetch. OpenURL
 * opens a Winsock session, then calls FetchOnce for each hop, following redirect targets until
 * maxRedirects is used up. FetchOnce connects, directly or through the proxy, sends the request,
 * reads until the declared length or until the connection closes, and then checks the status,
 * chunked coding and size limit. WaitFor carries every network wait, slicing it so the caller's
 * pump runs between slices. Any failure becomes "".
 */
#include "downloader/Fetch.h"

#include <windows.h>

#include <algorithm>

#include "base/Trap.h"
#include "downloader/Socket.h"

namespace downloader {
namespace {

// Waits in slices of kPumpMs, the caller's pump between them; false on the deadline, an error
// or a pump that calls the fetch off.
bool WaitFor(SOCKET s, bool write, unsigned long long until, const std::function<bool()>& pump) {
    for (;;) {
        const unsigned long long now = ::GetTickCount64();
        if (now >= until) return false;
        // With a pump, each select lasts at most kPumpMs so the pump runs often; without one, it
        // waits for the whole remaining time.
        const unsigned long long ms = pump ? std::min<unsigned long long>(until - now, kPumpMs) : until - now;
        fd_set set, except;
        FD_ZERO(&set);
        FD_ZERO(&except);
        FD_SET(s, &set);
        FD_SET(s, &except);
        // For example, ms = 1500 gives 1 s and 500000 µs.
        timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
        // Winsock reports a failed non-blocking connect in the except set, so watching it ends the
        // wait early instead of at the deadline.
        const int r = ::select(0, write ? nullptr : &set, write ? &set : nullptr, &except, &tv);
        if (r < 0) return false;
        if (r > 0) return !FD_ISSET(s, &except);
        // The slice ran out with nothing ready; a pump answering false calls the fetch off.
        if (pump && !pump()) return false;
    }
}

// One request; `location` gets a redirect's target.
bool FetchOnce(const UrlParts& u, const FetchOptions& o, unsigned long long until, std::string& body,
               std::string& location) {
    Socket sock;
    std::string error;
    const std::string host = o.proxy.use ? o.proxy.server : u.server;
    const int port = o.proxy.use ? ProxyPort(o.proxy) : u.port;
    if (!sock.StartConnect(host, port, error, o.pump)) return false;
    // The non-blocking connect is complete once the socket is writable.
    if (!WaitFor(sock.get(), true, until, o.pump)) return false;
    std::string request = ProbeRequest(u, o.proxy, false);
    // Not a probe: the plain text is wanted whole, on a connection of its own.
    request.replace(request.size() - 2, 2, "Connection: close\r\n\r\n");
    size_t sent = 0;
    while (sent < request.size()) {
        const int r = ::send(sock.get(), request.data() + sent, static_cast<int>(request.size() - sent), 0);
        if (r > 0) {
            sent += static_cast<size_t>(r);
            continue;
        }
        // A send that would block waits to become writable again; any other error fails.
        if (::WSAGetLastError() != WSAEWOULDBLOCK || !WaitFor(sock.get(), true, until, o.pump)) return false;
    }
    std::string in;
    ResponseHead head;
    bool haveHead = false;
    size_t bodyAt = 0;
    char buffer[16384];
    for (;;) {
        if (haveHead) {
            const size_t have = in.size() - bodyAt;
            // Stops as soon as the declared length has arrived, without waiting for the close.
            if (head.hasLength && have >= head.contentLength) break;
        }
        const int r = ::recv(sock.get(), buffer, sizeof buffer, 0);
        if (r == 0) break;
        if (r < 0) {
            if (::WSAGetLastError() != WSAEWOULDBLOCK || !WaitFor(sock.get(), false, until, o.pump)) return false;
            continue;
        }
        in.append(buffer, static_cast<size_t>(r));
        // The extra 16384 bytes leave room for the response head.
        if (in.size() > o.maxSize + 16384) return false;
        if (!haveHead) {
            const size_t end = in.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            if (!ParseResponseHead(in.substr(0, end), head)) return false;
            haveHead = true;
            bodyAt = end + 4;
        }
    }
    if (!haveHead) return false;
    std::string raw = in.substr(bodyAt);
    // A redirect fails this hop but hands back its target, so that OpenURL can try it.
    if (head.status >= 300 && head.status < 400 && !head.location.empty()) {
        location = head.location;
        return false;
    }
    if (head.status != 200) return false;
    if (head.chunked) {
        ChunkedDecoder d;
        std::string decoded;
        // The chunked body must be decoded to its end; a stream cut short fails.
        if (!d.Feed(raw.data(), raw.size(), decoded) || !d.done()) return false;
        raw = decoded;
    } else if (head.hasLength) {
        if (raw.size() < head.contentLength) return false;  // cut short
        raw.resize(static_cast<size_t>(head.contentLength));
    }
    // The limit is checked after decoding, on the body that would be returned.
    if (raw.size() > o.maxSize) return false;
    body = raw;
    return true;
}

}  // namespace

std::string OpenURL(const std::string& url, const FetchOptions& options) {
    return base::Trap("OpenURL", std::string(), [&] {
        WinsockSession session;
        if (!session.ok()) return std::string();
        // One deadline covers every hop, so redirects never extend the time limit.
        const unsigned long long until = ::GetTickCount64() + static_cast<unsigned long long>(options.timeoutMs);
        UrlParts u = ParseUrl(url);
        // The default of 5 allows up to 6 requests.
        for (int hop = 0; hop <= options.maxRedirects; ++hop) {
            if (!u.http || u.server.empty()) return std::string();
            std::string body, location;
            if (FetchOnce(u, options, until, body, location)) return body;
            if (location.empty()) return std::string();
            // The target is resolved against the current URL, so relative locations work.
            u = ParseUrl(ResolveLocation(u, location));
        }
        return std::string();
    });
}

}  // namespace downloader
