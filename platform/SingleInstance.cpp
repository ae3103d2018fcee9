/*
 * Lets one process per folder hold a file lock and receive the arguments of later starts over a
 * Unix socket. claim decides the role: the process that gets the lock binds the socket and starts
 * the listener thread, while one that finds it taken connects, sends its encoded arguments and
 * waits for a one-byte acknowledgement. The listener serves one connection at a time, and a pipe
 * wakes it when the object is destroyed. A folder, lock or socket that can't be used makes the
 * process run alone instead of stopping it.
 */
#include "platform/SingleInstance.h"
#include "platform/Utf8Text.h"

#include "platform/AppPaths.h"
#include "platform/SystemLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sx
{
namespace
{
constexpr int ioTimeoutMs = 5000;

void putWord (juce::MemoryOutputStream& out, uint32_t v)
{
    out.writeInt ((int) v);
}

uint32_t getWord (const uint8_t* p)
{
    return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
}

bool fillAddress (const juce::File& file, sockaddr_un& address)
{
    const auto path = file.getFullPathName();
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    // A path that just fills sun_path is refused too, since the last byte must stay the zero that
    // memset put there. With Linux's 108 bytes the longest path is 107.
    if ((size_t) path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, path.toRawUTF8(), (size_t) path.getNumBytesAsUTF8());
    return true;
}

/** Reads exactly size bytes, each wait bounded; false on time-out, error or end. */
bool readFully (int fd, void* buffer, size_t size)
{
    auto* p = static_cast<uint8_t*> (buffer);
    while (size > 0)
    {
        pollfd pfd { fd, POLLIN, 0 };
        if (::poll (&pfd, 1, ioTimeoutMs) <= 0)
            return false;
        const auto n = ::read (fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t) n;
    }
    return true;
}

bool writeFully (int fd, const void* data, size_t size)
{
    auto* p = static_cast<const uint8_t*> (data);
    while (size > 0)
    {
        // MSG_NOSIGNAL makes a peer that has gone away an ordinary error here; otherwise SIGPIPE
        // would end the process.
        const auto n = ::send (fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= (size_t) n;
    }
    return true;
}

/** The folder exists (or was made) as ours alone. */
bool isPrivateFolder (const juce::File& folder)
{
    // The result of mkdir is not looked at because the folder usually exists already; the check
    // below decides in both cases.
    AppPaths::createFolder (folder.getParentDirectory());
    ::mkdir (folder.getFullPathName().toRawUTF8(), 0700);
    struct stat st
    {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // test. Mode 0700 passes the mask, while 0750 leaves 050 and is refused.
    if (::lstat (folder.getFullPathName().toRawUTF8(), &st) != 0)
        return false;
    return S_ISDIR (st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}
} // namespace

SingleInstance::~SingleInstance()
{
    // The byte makes the listener's poll return. The join must come before the descriptors are
    // closed, since the thread still uses them, and it waits for a connection being served to
    // finish.
    if (listener.joinable())
    {
        const char wake = 1;
        [[maybe_unused]] auto n = ::write (wakeWrite, &wake, 1);
        listener.join();
    }
    for (int fd : { listenFd, wakeRead, wakeWrite, lockFd })
        if (fd >= 0)
            ::close (fd);
}

juce::File SingleInstance::defaultFolder()
{
    return AppPaths::runtimeFolder().getChildFile ("prismal-rimfold");
}

juce::MemoryBlock SingleInstance::encode (const juce::StringArray& args)
{
    // For the single argument "ab" the payload is 4 bytes of count, 4 of length and 2 of text; the
    // message puts the size, 10, before it, 14 bytes in all. decode takes the payload without that
    // leading size.
    juce::MemoryOutputStream payload;
    putWord (payload, (uint32_t) args.size());
    for (auto& a : args)
    {
        putWord (payload, (uint32_t) a.getNumBytesAsUTF8());
        payload.write (a.toRawUTF8(), a.getNumBytesAsUTF8());
    }
    juce::MemoryOutputStream message;
    putWord (message, (uint32_t) payload.getDataSize());
    message.write (payload.getData(), payload.getDataSize());
    return message.getMemoryBlock();
}

bool SingleInstance::decode (const void* data, size_t size, juce::StringArray& args)
{
    const auto* p = static_cast<const uint8_t*> (data);
    args.clear();
    if (size < 4)
        return false;
    const uint32_t count = getWord (p);
    size_t pos = 4;
    // Each argument needs at least its 4-byte length, so a larger count cannot be true. This
    // bounds the loop before it starts: a 10-byte payload may claim 2 arguments at most.
    if (count > size / 4)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (size - pos < 4)
            return false;
        const uint32_t length = getWord (p + pos);
        pos += 4;
        // pos never exceeds size, so the subtraction cannot wrap, as adding length to pos might
        // where size_t has 32 bits.
        if (length > size - pos)
            return false;
        args.add (sx::stringFromUtf8 (reinterpret_cast<const char*> (p + pos), length));
        pos += length;
    }
    // Bytes left over after the last argument make the payload malformed. On false, args may hold
    // those read so far.
    return pos == size;
}

SingleInstance::Outcome SingleInstance::claim (const juce::StringArray& args, Receiver newReceiver,
                                               const juce::File& folder)
{
    // Set before the listener thread starts, which reads it without a lock.
    receiver = std::move (newReceiver);
    socketFile = folder.getChildFile ("instance.sock");

    sockaddr_un address {};
    if (! isPrivateFolder (folder) || ! fillAddress (socketFile, address))
    {
        logLine ("Single instance: unusable runtime folder " + folder.getFullPathName() + "; running alone");
        return Outcome::alone;
    }

    // The lock belongs to the open file, so a child process inheriting the descriptor would keep
    // it held after this process ended; O_CLOEXEC prevents that.
    lockFd = ::open (folder.getChildFile ("instance.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC,
                     0600);
    if (lockFd < 0)
    {
        logLine ("Single instance: no lock file; running alone");
        return Outcome::alone;
    }
    if (::flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        // Read before close, which may change errno.
        const bool taken = errno == EWOULDBLOCK;
        ::close (lockFd);
        lockFd = -1;
        if (! taken)
        {
            logLine ("Single instance: lock failed; running alone");
            return Outcome::alone;
        }
        if (! forward (args))
            logLine ("Single instance: the running instance did not take the arguments");
        return Outcome::forwarded;
    }

    ::unlink (address.sun_path);
    // Only the holder of the lock gets this far, so the socket file just removed was left by an
    // earlier run. Without the removal bind would fail on the existing name.
    listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int pipeFds[2] = { -1, -1 };
    if (listenFd < 0 || ::bind (listenFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenFd, 8) != 0 || ::pipe2 (pipeFds, O_CLOEXEC) != 0)
    {
        logLine ("Single instance: cannot listen on " + socketFile.getFullPathName() + "; running alone");
        // Closing lockFd also gives up the lock, so a later start can try to become the primary.
        for (int* fd : { &listenFd, &lockFd })
            if (*fd >= 0)
            {
                ::close (*fd);
                *fd = -1;
            }
        return Outcome::alone;
    }
    wakeRead = pipeFds[0];
    wakeWrite = pipeFds[1];
    listener = std::thread ([this] {
        listen();
    });
    return Outcome::primary;
}

void SingleInstance::listen()
{
    for (;;)
    {
        pollfd fds[2] = { { listenFd, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe is looked at first, so stopping wins over a connection that arrived with
        // it.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int connection = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serve (connection);
        ::close (connection);
    }
}

void SingleInstance::serve (int connection)
{
    ucred peer {};
    socklen_t length = sizeof (peer);
    // The kernel supplies these credentials, so they do not depend on anything the peer sends.
    if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid())
    {
        logLine ("Single instance: refused a peer of another user");
        return;
    }

    uint8_t header[4];
    if (! readFully (connection, header, 4))
        return;
    const uint32_t size = getWord (header);
    if (size > maxMessageBytes)
    {
        logLine ("Single instance: refused an over-long message");
        return;
    }
    // At least one byte, so that a size of 0 still gives a valid pointer; decode then refuses the
    // payload for being shorter than its count.
    juce::HeapBlock<uint8_t> payload (juce::jmax<size_t> (size, 1));
    juce::StringArray args;
    if (! readFully (connection, payload.get(), size) || ! decode (payload.get(), size, args))
        return;

    // Acknowledged before the receiver runs, so the other process can end without waiting for its
    // work.
    const uint8_t ack = 1;
    writeFully (connection, &ack, 1);
    if (receiver)
        receiver (args);
}

bool SingleInstance::forward (const juce::StringArray& args) const
{
    sockaddr_un address {};
    if (! fillAddress (socketFile, address))
        return false;
    const auto message = encode (args);

    // The running instance may hold the lock a moment before it listens.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // Each attempt uses a new socket. With 100 ms between them, the 100 attempts last about 10
        // seconds.
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        {
            uint8_t ack = 0;
            // Once connected there is no second attempt, so the arguments are not delivered twice
            // when only the acknowledgement is lost.
            const bool ok =
                writeFully (fd, message.getData(), message.getSize()) && readFully (fd, &ack, 1) && ack == 1;
            ::close (fd);
            return ok;
        }
        ::close (fd);
        ::usleep (100 * 1000);
    }
    return false;
}
} // namespace sx
