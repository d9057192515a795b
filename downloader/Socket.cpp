/*
 * Resolves a host name to an IPv4 address on a thread of its own, then opens a non-blocking TCP
 * socket and starts its connect. The caller polls the `waiting` callback between short waits on
 * the lookup's event. The Lookup is held by two shared_ptr copies, one for the caller and one for
 * the thread, so either may leave first. The thread keeps its own WinsockSession, so the caller's
 * cleanup cannot stop Winsock under a running lookup. StartConnect returns once the connect is
 * under way; its outcome is seen later by the caller's select.
 */
#include "downloader/Socket.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/Handles.h"

namespace downloader {

namespace {

// One lookup, shared by the caller and the thread that asks: whichever leaves last frees it, so a
// caller that stopped waiting leaves the thread to end on its own.
struct Lookup {
    std::string host, service;
    base::Handle done{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    bool found = false;
    sockaddr_in address{};
};

DWORD WINAPI LookUpThread(void* param) {
    // The thread takes over the heap-held shared_ptr copy that LookUp made; freeing it on return
    // drops the thread's share of the Lookup.
    std::unique_ptr<std::shared_ptr<Lookup>> owned(static_cast<std::shared_ptr<Lookup>*>(param));
    Lookup& l = **owned;
    WinsockSession session;  // Winsock stays up for this thread whatever the caller does meanwhile
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (session.ok() && ::getaddrinfo(l.host.c_str(), l.service.c_str(), &hints, &found) == 0 && found) {
        // The first result is copied only when it is at least a sockaddr_in in size; with the
        // AF_INET hints it is an IPv4 address.
        if (found->ai_addrlen >= sizeof l.address) {
            std::memcpy(&l.address, found->ai_addr, sizeof l.address);
            l.found = true;
        }
        ::freeaddrinfo(found);
    }
    // The event is set on failure too, so a waiting caller always wakes; `found` then stays false.
    SetEvent(l.done.get());
    return 0;
}

enum class LookedUp { Found, NotFound, Abandoned };

// The address of host:port, asked on a thread of its own.
LookedUp LookUp(const std::string& host, int port, sockaddr_in& address, const std::function<bool()>& waiting) {
    auto lookup = std::make_shared<Lookup>();
    lookup->host = host;
    lookup->service = std::to_string(port);
    // Without the event nothing could be waited on, so this counts as not found before any thread
    // starts.
    if (!lookup->done) return LookedUp::NotFound;
    // A heap copy of the shared_ptr travels through the thread's void* parameter; when
    // CreateThread fails, the thread never ran and the copy is freed here.
    auto* param = new std::shared_ptr<Lookup>(lookup);
    base::Handle thread(CreateThread(nullptr, 0, LookUpThread, param, 0, nullptr));
    if (!thread) {
        delete param;
        return LookedUp::NotFound;
    }
    constexpr DWORD kLookMs = 15;
    // With a callback, the wait runs in 15 ms slices and calls it between them; a false answer
    // abandons the lookup, and the thread later frees the Lookup alone. Without one, this blocks
    // until the thread is done.
    while (WaitForSingleObject(lookup->done.get(), waiting ? kLookMs : INFINITE) == WAIT_TIMEOUT)
        if (!waiting()) return LookedUp::Abandoned;
    if (!lookup->found) return LookedUp::NotFound;
    address = lookup->address;
    return LookedUp::Found;
}

}  // namespace

WinsockSession::WinsockSession() {
    WSADATA data;
    // Asks for Winsock 2.2; `ok_` decides whether the destructor calls WSACleanup, so each
    // successful start-up gets exactly one cleanup.
    ok_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

WinsockSession::~WinsockSession() {
    if (ok_) ::WSACleanup();
}

bool Socket::StartConnect(const std::string& host, int port, std::string& error, const std::function<bool()>& waiting) {
    // An earlier socket is closed first, so any failure below leaves the object invalid.
    Close();
    if (host.empty()) {
        error = "No server to connect to";
        return false;
    }
    sockaddr_in address{};
    switch (LookUp(host, port, address, waiting)) {
        case LookedUp::Found:
            break;
        case LookedUp::Abandoned:
            error = "The lookup of the server name " + host + " was stopped";
            return false;
        case LookedUp::NotFound:
            error = "The server name " + host + " could not be resolved";
            return false;
    }
    s_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s_ == INVALID_SOCKET) {
        error = SocketErrorText(::WSAGetLastError());
        return false;
    }
    // Non-blocking, so connect returns at once and WSAEWOULDBLOCK just means the connect is under
    // way.
    u_long nonBlocking = 1;
    ::ioctlsocket(s_, FIONBIO, &nonBlocking);
    // Room for more than one of the transfer's blocks, so that a read finds a whole one waiting.
    int big = 2 << 20;
    ::setsockopt(s_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&big), sizeof big);
    // Nagle's delay is turned off, so the short request leaves at once.
    BOOL noDelay = TRUE;
    ::setsockopt(s_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    const int r = ::connect(s_, reinterpret_cast<const sockaddr*>(&address), static_cast<int>(sizeof address));
    // Any error other than WSAEWOULDBLOCK is final; the socket is closed so valid() turns false.
    if (r != 0 && ::WSAGetLastError() != WSAEWOULDBLOCK) {
        error = SocketErrorText(::WSAGetLastError());
        Close();
        return false;
    }
    return true;
}

std::string SocketErrorText(int error) {
    switch (error) {
        case WSAECONNREFUSED:
            return "Connection is forcefully rejected";
        case WSAECONNRESET:
            return "The connection is reset by remote side";
        case WSAETIMEDOUT:
            return "Attempt to connect timed out without establishing a connection";
        case WSAEHOSTUNREACH:
            return "No route to host";
        case WSAENETUNREACH:
            return "Network is unreachable";
        // Codes not listed get their number as text.
        default: {
            char b[48];
            std::snprintf(b, sizeof b, "Winsock error %d", error);
            return b;
        }
    }
}

}  // namespace downloader
