// The simulated probe's web control panel: a small status page served over HTTP on the loopback interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Vexlo {

// Serves one read-only HTML page on 127.0.0.1 at a port the system chooses,
// so parallel test runs never clash. Only "GET /" (and "/index.html") gets
// the page; anything else gets 404, a request larger than 4 KiB or slower
// than one second is dropped. The serving thread never takes the library
// lock: the session hands it the status text with SetStatus, so Stop can be
// called under that lock. Thread: any (status guarded by m_lock). Owner: the
// probe session.
class WebPanel {
public:
    WebPanel() = default;
    ~WebPanel();
    WebPanel(const WebPanel &) = delete;
    WebPanel &operator=(const WebPanel &) = delete;

    // Starts listening (again); 0, or -1 when no socket could be opened.
    int Start();
    void Stop();
    // The port served, 0 while stopped.
    uint16_t Port() const { return m_port; }
    // Plain text lines shown on the page; HTML-escaped when served.
    void SetStatus(const std::string &text);

    // The HTTP answer to one request text (headers included); for tests.
    std::string Answer(const std::string &request);

private:
    void Serve(int listenFd);
    void HandleClient(int fd);

    std::mutex m_lock;  // guards m_status (set by the session, read by the server thread)
    std::string m_status;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<uint16_t> m_port{0};
    int m_listenFd = -1;
};

} // namespace Vexlo
