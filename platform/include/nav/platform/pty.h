// A pseudo-terminal pair: the program opens the terminal end as it would a
// receiver's port, and a writer feeds the other end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace nav::platform {

class Pty final {
public:
    // A new pair with a raw terminal end; null when none can be made.
    static std::unique_ptr<Pty> Open();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // The terminal end's path (/dev/pts/N), for the serial port mapping.
    const std::string& terminalPath() const { return terminalPath_; }
    // Writes everything, waiting at most timeoutMs for room whenever the
    // terminal's buffer is full (nobody reading). Answers the bytes
    // written; fewer when the time ran out or Interrupt was called.
    size_t Write(const void* data, size_t size, uint32_t timeoutMs);
    // Reads what the program wrote to the terminal end, waiting up to
    // timeoutMs for the first byte: the byte count, 0 when nothing came
    // (or Interrupt was called), -1 when the pair is broken.
    int Read(void* buffer, size_t size, uint32_t timeoutMs);
    // Bytes written here that the program has not read yet.
    size_t Unread() const;
    // Waits up to ms unless interrupted; true when the full time passed.
    bool Sleep(uint32_t ms);
    // Wakes Write and Sleep now and later. Any thread.
    void Interrupt();

private:
    Pty() = default;
    int master_ = -1;
    int keepOpen_ = -1;  // the terminal end, so writes never fail with EIO before the reader opens
    int wake_ = -1;
    std::string terminalPath_;
};

}  // namespace nav::platform
