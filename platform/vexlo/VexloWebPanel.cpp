// The simulated probe's web control panel: a small status page served over HTTP on the loopback interface.
#include "platform/vexlo/VexloWebPanel_p.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace Vexlo {
namespace {

// Checked before each recv of up to 1024 bytes, so the text can grow to 5119 bytes at most (4095 +
// 1024).
constexpr size_t kMaxRequest = 4096;
constexpr int kPollMs = 50;
constexpr int kClientTimeoutMs = 1000;

// Works in one pass over the input, so the ampersands of inserted entities are not escaped again.
std::string Escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "<br>\n"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Response(const char *status, const std::string &body)
{
    return std::string("HTTP/1.0 ") + status +
           "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void SendAll(int fd, const std::string &data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, hence the loop; without MSG_NOSIGNAL a client that
        // closed early would raise SIGPIPE, which by default ends the process.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;  // the client went away; nothing to tell anyone
        sent += size_t(n);
    }
}

} // namespace

WebPanel::~WebPanel()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    Stop();
}

int WebPanel::Start()
{
    if (m_thread.joinable())
        return 0;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname below reads back which one it took.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    m_listenFd = fd;
    m_port = ntohs(addr.sin_port);
    // Must be cleared before the thread starts, or Serve would return at once after an earlier
    // Stop.
    m_stop = false;
    m_thread = std::thread([this, fd] { Serve(fd); });
    return 0;
}

void WebPanel::Stop()
{
    if (!m_thread.joinable())
        return;
    m_stop = true;
    // Join before close: the thread still polls the descriptor until it sees m_stop, and a closed
    // number could be reused for another file. An idle thread notices within about kPollMs.
    m_thread.join();
    close(m_listenFd);
    m_listenFd = -1;
    m_port = 0;
}

void WebPanel::SetStatus(const std::string &text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_status = text;
}

// Clients are served one at a time; others wait in the listen queue.
void WebPanel::Serve(int listenFd)
{
    // Polling with a short timeout lets Stop end the thread without a
    // second wake-up channel.
    while (!m_stop) {
        pollfd p{listenFd, POLLIN, 0};
        if (poll(&p, 1, kPollMs) <= 0)
            continue;
        const int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        HandleClient(client);
        close(client);
    }
}

void WebPanel::HandleClient(int fd)
{
    std::string request;
    // One deadline for the whole request, so a client sending a byte now and then cannot stretch
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kClientTimeoutMs);
    // Only the end of the headers is awaited, with either line ending; a request body is not
    // looked at.
    while (request.find("\r\n\r\n") == std::string::npos && request.find("\n\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || request.size() >= kMaxRequest || m_stop)
            return;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            return;
        char buf[1024];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        request.append(buf, size_t(n));
    }
    SendAll(fd, Answer(request));
}

std::string WebPanel::Answer(const std::string &request)
{
    const size_t lineEnd = request.find_first_of("\r\n");
    const std::string line = request.substr(0, lineEnd);
    const bool isGet = line.rfind("GET ", 0) == 0;
    const size_t pathEnd = line.find(' ', 4);
    // "GET / HTTP/1.0" has its second space at index 5, giving the path "/". Without a second
    // space the path stays empty and gets 404.
    const std::string path = isGet && pathEnd != std::string::npos ? line.substr(4, pathEnd - 4) : std::string();
    if (!isGet)
        return Response("405 Method Not Allowed", "<html><body>Only GET is served.</body></html>\n");
    if (path != "/" && path != "/index.html")
        return Response("404 Not Found", "<html><body>Not found.</body></html>\n");
    std::string status;
    {
        // Copied under the lock, so that escaping and sending do not hold up SetStatus.
        std::lock_guard<std::mutex> lock(m_lock);
        status = m_status;
    }
    return Response("200 OK",
                    "<!DOCTYPE html>\n<html><head><title>Simulated Probe</title></head>\n"
                    "<body style=\"font-family:sans-serif\">\n<h2>Simulated Probe Control Panel</h2>\n<p>" +
                        Escaped(status) + "</p>\n</body></html>\n");
}

} // namespace Vexlo
