/*
 * Runs a loopback HTTP/1.1 server for tests. The constructor binds a system-chosen port and starts
 * an accept thread, and each accepted connection gets its own worker running Serve. Serve splits
 * incoming bytes into request heads and hands each one to Answer, which looks up the target in
 * routes_ and writes a reply shaped by its Route: status pages, redirects, close-delimited pages,
 * or file bodies with ranges, chunking, wrong lengths, cuts, stalls and trickling. routes_,
 * cutsDone_, requests_ and open_ are shared with the test thread and touched under mutex_, while
 * the counters and stopping_ are atomics. The destructor stops things in a fixed order: flag,
 * listening socket, accept thread, open connections, then workers.
 */
#include "downloader/tests/TestServer.h"

#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace testing_support {
namespace {

// Loops until every byte is written, passing at most 1 MiB per send so the length fits the int
// that send takes. A zero or negative result (an error or a closed peer) returns false with the
// rest unsent.
bool SendAll(SOCKET s, const char* data, size_t size) {
    while (size > 0) {
        const int r = ::send(s, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
        if (r <= 0) return false;
        data += r;
        size -= static_cast<size_t>(r);
    }
    return true;
}
bool SendAll(SOCKET s, const std::string& t) { return SendAll(s, t.data(), t.size()); }

// Finds a header by a case-insensitive search for CR LF plus name, so the request line is never
// matched and the name must carry its colon, as "Range:". Returns the value with leading spaces
// removed, or an empty string when the header is absent: "\r\nrange:  bytes=5-\r\n" gives
// "bytes=5-".
std::string Header(const std::string& head, const std::string& name) {
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string want = "\r\n" + name;
    for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t p = lower.find(want);
    if (p == std::string::npos) return {};
    // Lowering keeps the length, so the offset found in the lowered copy is valid in head, and the
    // value keeps its original case.
    const size_t start = p + want.size();
    const size_t end = head.find("\r\n", start);
    std::string v = head.substr(start, end - start);
    while (!v.empty() && v.front() == ' ') v.erase(v.begin());
    return v;
}

}  // namespace

// Fills n bytes from a multiplicative congruential sequence started from seed. Byte i depends only
// on i and seed, so a longer call extends a shorter one's bytes.
std::string PatternBytes(size_t n, unsigned seed) {
    std::string out(n, '\0');
    unsigned x = seed * 2654435761u + 1;
    static const char kWords[] = "\r\n\r\nContent-Type: x\r\nlocation: y\r\n";
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>(x >> 16);
        // From offset 4096 on, the start of every 4096-byte block is overwritten with kWords,
        // which puts header-like text and blank lines inside the binary data: byte 8192 becomes
        // '\r', the first character of kWords. Bytes 0 to 4095 stay purely pseudo-random.
        if ((i % 4096) < sizeof kWords - 1 && i >= 4096) out[i] = kWords[i % 4096];
    }
    return out;
}

// Listens on loopback only. The accept thread starts last, after listen_ and port_ are set,
// because AcceptLoop uses listen_ at once.
TestServer::TestServer() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;  // a free port
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(s, 64);
    int len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    // getsockname reads back the port the system chose, which port(), host() and Url() report.
    port_ = ntohs(a.sin_port);
    listen_ = s;
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

// Order matters. stopping_ is set before the listening socket closes, so the failing accept ends
// AcceptLoop instead of retrying. The accept thread is joined before workers_ is walked, so no
// worker is added during the walk. Shutting down every open connection wakes workers blocked in
// recv, and stalls notice stopping_ within 20 ms, so the joins finish.
TestServer::~TestServer() {
    stopping_ = true;
    ::closesocket(static_cast<SOCKET>(listen_));
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::uintptr_t s : open_) ::shutdown(static_cast<SOCKET>(s), SD_BOTH);
    }
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    ::WSACleanup();
}

// Replacing a route also resets that path's cut count to 0, so a new cutTimes counts from the next
// answer.
void TestServer::Set(const std::string& path, Route route) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(route);
    cutsDone_[path] = 0;
}

std::vector<std::string> TestServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void TestServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// Each accepted connection is counted, recorded in open_ for the destructor's shutdown pass and
// served on its own thread; the threads are kept until destruction. A failed accept is retried
// unless stopping_ is set.
void TestServer::AcceptLoop() {
    for (;;) {
        SOCKET c = ::accept(static_cast<SOCKET>(listen_), nullptr, nullptr);
        if (c == INVALID_SOCKET) {
            if (stopping_) return;
            continue;
        }
        ++connections_;
        std::lock_guard<std::mutex> lock(mutex_);
        open_.push_back(c);
        workers_.emplace_back([this, c] { Serve(c); });
    }
}

// Only complete heads, up to the blank line, are taken from the buffer. Bytes after a head are
// kept as the start of the next one, so pipelined requests are answered in order. The loop ends
// when Answer asks for a close, or when the peer closes or fails.
void TestServer::Serve(std::uintptr_t socket) {
    const SOCKET s = static_cast<SOCKET>(socket);
    std::string in;
    char buffer[8192];
    for (;;) {
        const size_t end = in.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::string head = in.substr(0, end + 4);
            in.erase(0, end + 4);
            if (!Answer(socket, head)) break;
            continue;
        }
        const int r = ::recv(s, buffer, sizeof buffer, 0);
        if (r <= 0) break;
        in.append(buffer, static_cast<size_t>(r));
    }
    {
        // The socket leaves open_ under the lock before it is closed, so the destructor's shutdown
        // pass never sees a socket this worker has already closed.
        std::lock_guard<std::mutex> lock(mutex_);
        open_.erase(std::remove(open_.begin(), open_.end(), socket), open_.end());
    }
    ::closesocket(s);
}

// False when the connection is to end.
bool TestServer::Answer(std::uintptr_t socket, const std::string& head) {
    const SOCKET s = static_cast<SOCKET>(socket);
    std::string target = head.substr(0, head.find("\r\n"));
    target = target.substr(target.find(' ') + 1);
    target = target.substr(0, target.find(' '));
    if (target.rfind("http://", 0) == 0) {  // a proxy's absolute form
        const size_t slash = target.find('/', 7);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    Route route;
    bool found = false;
    int cutsDone = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every head is recorded, unknown paths included. The route is copied and the cut count
        // read under the lock, so a Set from the test thread during this answer does not affect
        // it.
        requests_.push_back(head);
        auto it = routes_.find(target);
        if (it != routes_.end()) {
            route = it->second;
            found = true;
            cutsDone = cutsDone_[target];
        }
    }
    if (!found) {
        // 9 is the length of "not found". The connection stays open for the next request.
        SendAll(s, "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nnot found");
        return true;
    }
    auto stall = [&] {
        for (int waited = 0; waited < route.stallMs && !stopping_; waited += 20) ::Sleep(20);
    };
    switch (route.kind) {
        case Route::Kind::Status: {
            SendAll(s, "HTTP/1.1 " + std::to_string(route.status) +
                           " Whatever\r\nContent-Type: text/html\r\nContent-Length: " +
                           std::to_string(route.body.size()) + "\r\n\r\n" + route.body);
            return true;
        }
        case Route::Kind::Redirect:
            SendAll(s, "HTTP/1.1 " + std::to_string(route.status) + " Moved\r\nLocation: " + route.location +
                           "\r\nContent-Length: 0\r\n\r\n");
            return true;
        // A page carries no length, so the close that follows the false return marks its end.
        case Route::Kind::Page:
            SendAll(s, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + route.body);
            return false;
        case Route::Kind::File:
            break;
    }
    // A stall before the head reads the request, sends nothing until stallMs passes or the server
    // stops, and then closes.
    if (route.stallMs && !route.stallAfterHead) {
        stall();
        return false;
    }
    const std::string& body = route.body;
    // Chunked answers ignore Range and announce no length, and a chunkBytes of 0 is treated as 1.
    // Each size line is hex, so 1000 bytes gives "3e8\r\n". The zero-size chunk ends the body, and
    // the connection stays open.
    if (route.chunked) {
        SendAll(s, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
        const size_t chunk = std::max<size_t>(route.chunkBytes, 1);
        for (size_t at = 0; at < body.size(); at += chunk) {
            const size_t n = std::min<size_t>(chunk, body.size() - at);
            char size[32];
            wsprintfA(size, "%x\r\n", static_cast<unsigned>(n));
            // A reader that went (a stopped transfer) ends the answer.
            if (!SendAll(s, size) || !SendAll(s, body.data() + at, n) || !SendAll(s, "\r\n")) return false;
            bodyBytes_ += n;
            // A trickle paces the chunks too.
            if (route.trickleDelayMs && at + n < body.size()) ::Sleep(static_cast<DWORD>(route.trickleDelayMs));
        }
        SendAll(s, "0\r\n\r\n");
        return true;
    }
    // Without a usable Range the answer covers the whole body, bytes 0 to size-1.
    size_t first = 0, last = body.empty() ? 0 : body.size() - 1;
    bool partial = false;
    const std::string range = Header(head, "Range:");
    // Only "bytes=" ranges are honoured. A form without a start, such as "bytes=-500" or
    // "bytes=5", is answered 416. An open end runs to the last byte and a larger end is clamped:
    // on a 1000-byte body "bytes=990-2000" gives first 990, last 999, 10 bytes and "Content-Range:
    // bytes 990-999/1000".
    if (!route.ignoreRange && range.rfind("bytes=", 0) == 0) {
        const std::string wanted = range.substr(6);
        const size_t dash = wanted.find('-');
        if (dash == std::string::npos || dash == 0) {
            SendAll(s, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(body.size()) +
                           "\r\nContent-Length: 0\r\n\r\n");
            return true;
        }
        first = std::stoull(wanted.substr(0, dash));
        if (dash + 1 < wanted.size()) last = std::min<size_t>(std::stoull(wanted.substr(dash + 1)), last);
        if (first >= body.size() || last < first) {
            SendAll(s, "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(body.size()) +
                           "\r\nContent-Length: 0\r\n\r\n");
            return true;
        }
        partial = true;
    }
    // An empty body counts 0, not last-first+1 = 1.
    const size_t count = body.empty() ? 0 : last - first + 1;
    std::string h = partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    h += "Content-Type: application/octet-stream\r\n";
    // lengthDelta applies only when its magnitude is below count. With count 100, a delta of 5
    // announces 105, while a delta of 200 announces 100. A set announcedLength replaces the number
    // entirely.
    const long long delta = std::llabs(route.lengthDelta) < static_cast<long long>(count) ? route.lengthDelta : 0;
    h += "Content-Length: " +
         (route.announcedLength.empty() ? std::to_string(static_cast<long long>(count) + delta)
                                        : route.announcedLength) +
         "\r\n";
    if (partial)
        h += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
             std::to_string(body.size()) + "\r\n";
    h += "\r\n";
    if (!SendAll(s, h)) return false;
    // A stall after the head leaves the client waiting for body bytes, and then the connection
    // closes.
    if (route.stallMs && route.stallAfterHead) {
        stall();
        return false;
    }
    size_t toSend = count;
    bool cut = false;
    // Cuts are counted per path. With cutTimes 1 and cutAfter 5000 on a 10000-byte file, the first
    // answer sends 5000 bytes and resets, and a retry gets its whole range. A cutAfter above count
    // still sends everything and then resets.
    if (route.cutAfter >= 0 && cutsDone < route.cutTimes && count > 1) {  // a probe's one byte is not cut
        std::lock_guard<std::mutex> lock(mutex_);
        ++cutsDone_[target];
        toSend = std::min<size_t>(toSend, static_cast<size_t>(route.cutAfter));
        cut = true;
    }
    // With trickleBytes 0 the range goes out in one piece. Otherwise it goes in pieces of that
    // size, with trickleDelayMs between them but not after the last. stopping_ is checked after
    // each piece.
    const size_t piece = route.trickleBytes ? route.trickleBytes : toSend;
    for (size_t at = 0; at < toSend;) {
        const size_t n = std::min(piece, toSend - at);
        if (!SendAll(s, body.data() + first + at, n)) return false;
        bodyBytes_ += n;
        at += n;
        if (route.trickleDelayMs && at < toSend) ::Sleep(static_cast<DWORD>(route.trickleDelayMs));
        if (stopping_) return false;
    }
    if (cut) {
        // A hard cut, as a dropped line looks: no orderly end of the answer.
        linger l{1, 0};
        ::setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
        // SO_LINGER on with a zero time makes the closesocket in Serve reset the connection
        // instead of closing it normally.
        return false;
    }
    if (delta > 0) return false;  // it promised more than it has
    // With a zero or negative delta the connection stays open for the next request.
    return true;
}

}  // namespace testing_support
