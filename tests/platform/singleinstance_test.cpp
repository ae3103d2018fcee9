// One instance per user: a later claim hands its arguments to the first and
// is told so; foreign peers, over-long and malformed messages are refused;
// an unusable folder runs alone.
#include "platform/SingleInstance.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** What the first instance received, waited for by the test. */
struct Inbox
{
    // The listener may call this from a thread other than the test's, so the list is only changed
    // under the lock.
    void put (const juce::StringArray& args)
    {
        std::lock_guard<std::mutex> g (lock);
        received.push_back (args);
        changed.notify_all();
    }

    bool waitFor (size_t count)
    {
        // The condition is checked before waiting, so a message that came earlier is not missed.
        // It asks for at least count messages, which is why tests that need an exact number also
        // check size().
        std::unique_lock<std::mutex> g (lock);
        return changed.wait_for (g, std::chrono::seconds (30), [&] {
            return received.size() >= count;
        });
    }

    size_t size()
    {
        std::lock_guard<std::mutex> g (lock);
        return received.size();
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<juce::StringArray> received;
};

/** Connects to the socket, sends bytes, and answers whether an ack came.
    Allocates nothing, so a forked child may call it. */
bool sendRaw (const char* socketPath, const void* data, size_t size)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    // Copying one byte less than the array holds keeps the final zero from the initialisation
    // above.
    std::strncpy (a.sun_path, socketPath, sizeof (a.sun_path) - 1);
    if (::connect (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a)) != 0)
    {
        ::close (fd);
        return false;
    }
    // The listener may close the connection before reading everything. Without MSG_NOSIGNAL that
    // would end the process with SIGPIPE. The result is ignored because only the ack counts.
    [[maybe_unused]] auto n = ::send (fd, data, size, MSG_NOSIGNAL);
    ::shutdown (fd, SHUT_WR);
    char ack = 0;
    // If the listener closes without answering, read returns 0 and the message counts as refused.
    const bool acked = ::read (fd, &ack, 1) == 1;
    ::close (fd);
    return acked;
}

// For use outside a forked child, as building the path string may allocate.
bool sendRaw (const juce::File& socketFile, const void* data, size_t size)
{
    return sendRaw (socketFile.getFullPathName().toRawUTF8(), data, size);
}
} // namespace

TEST (SingleInstance, ALaterClaimHandsItsArgumentsToTheFirst)
{
    // The folder "rt" is not created here: claim has to make it, closed to other users, as the
    // mode check below asks.
    const auto folder = sx::test::freshFolder ("instance").getChildFile ("rt");
    Inbox inbox;
    sx::SingleInstance first;
    ASSERT_EQ (first.claim (
                   {},
                   [&] (const juce::StringArray& a) {
                       inbox.put (a);
                   },
                   folder),
               sx::SingleInstance::Outcome::primary);

    struct stat st
    {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);

    // Spaces, quotes, non-ASCII text and an empty list. Even the empty one has to arrive as a
    // message of its own, which makes three.
    const juce::StringArray batches[] = { { "/photos/a b/one.jpg", "/x/\"q\".krp" }, { "Ünïcode ✓ path" }, {} };
    for (auto& args : batches)
    {
        sx::SingleInstance later;
        EXPECT_EQ (later.claim (args, {}, folder), sx::SingleInstance::Outcome::forwarded);
    }
    // The first claim's own empty arguments must not be delivered to itself, or they would take
    // the place of batches[0].
    ASSERT_TRUE (inbox.waitFor (3));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (inbox.received[i], batches[i]);
}

TEST (SingleInstance, OverLongAndMalformedMessagesAreRefused)
{
    const auto folder = sx::test::freshFolder ("instance").getChildFile ("rt");
    Inbox inbox;
    sx::SingleInstance first;
    ASSERT_EQ (first.claim (
                   {},
                   [&] (const juce::StringArray& a) {
                       inbox.put (a);
                   },
                   folder),
               sx::SingleInstance::Outcome::primary);

    // Length word above the limit: closed unread.
    const uint8_t tooLong[] = { 0xff, 0xff, 0xff, 0x7f, 1, 0, 0, 0 };
    EXPECT_FALSE (sendRaw (first.getSocketFile(), tooLong, sizeof (tooLong)));
    // An argument longer than the payload, and a message cut short.
    const uint8_t lying[] = { 8, 0, 0, 0, 1, 0, 0, 0, 200, 0, 0, 0 };
    EXPECT_FALSE (sendRaw (first.getSocketFile(), lying, sizeof (lying)));
    // Announces 12 bytes but sends only 2 of them before the sending side is shut down.
    const uint8_t shortOne[] = { 12, 0, 0, 0, 1, 0 };
    EXPECT_FALSE (sendRaw (first.getSocketFile(), shortOne, sizeof (shortOne)));

    // The listener still serves a good message afterwards.
    const auto good = sx::SingleInstance::encode ({ "/ok.jpg" });
    EXPECT_TRUE (sendRaw (first.getSocketFile(), good.getData(), good.getSize()));
    ASSERT_TRUE (inbox.waitFor (1));
    // Exactly one: none of the refused messages reached the callback.
    EXPECT_EQ (inbox.size(), 1u);
    EXPECT_EQ (inbox.received[0], juce::StringArray ({ "/ok.jpg" }));

    juce::StringArray decoded;
    // decode takes the payload without its leading length word, hence the 4 bytes skipped.
    EXPECT_FALSE (sx::SingleInstance::decode (lying + 4, 8, decoded));
    auto extra = sx::SingleInstance::encode ({ "a" });
    // One byte left over after the last argument is enough for a refusal: the arguments have to
    // fill the payload exactly.
    extra.append ("!", 1);
    EXPECT_FALSE (
        sx::SingleInstance::decode (static_cast<const char*> (extra.getData()) + 4, extra.getSize() - 4, decoded));
}

TEST (SingleInstance, APeerOfAnotherUserIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";

    const auto folder = sx::test::freshFolder ("instance").getChildFile ("rt");
    Inbox inbox;
    sx::SingleInstance first;
    ASSERT_EQ (first.claim (
                   {},
                   [&] (const juce::StringArray& a) {
                       inbox.put (a);
                   },
                   folder),
               sx::SingleInstance::Outcome::primary);
    // Let the other user reach the socket at all; only the peer check stops it.
    ::chmod (folder.getFullPathName().toRawUTF8(), 0711);
    ::chmod (first.getSocketFile().getFullPathName().toRawUTF8(), 0777);

    // The message and the path are made before the fork, so the child allocates nothing.
    const auto message = sx::SingleInstance::encode ({ "/foreign.jpg" });
    const std::string socketPath = first.getSocketFile().getFullPathName().toStdString();
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The group goes first, since after setuid the child no longer has the right to change it.
        // Exit code 3 keeps a failed switch apart from 1, an ack that should not have come.
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            ::_exit (3);
        ::_exit (sendRaw (socketPath.c_str(), message.getData(), message.getSize()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0); // no ack for the foreign peer

    // The owner is still heard.
    EXPECT_TRUE (sendRaw (first.getSocketFile(), message.getData(), message.getSize()));
    ASSERT_TRUE (inbox.waitFor (1));
    // One message only, the owner's: the foreign one must not have been delivered without an ack
    // either.
    EXPECT_EQ (inbox.size(), 1u);
}

TEST (SingleInstance, UnusableFoldersRunAlone)
{
    // A Unix socket path has to fit in sun_path, 108 bytes on Linux, so 120 characters are too
    // many even before the socket's own name.
    auto deep = sx::test::freshFolder ("instance");
    while (deep.getFullPathName().length() < 120)
        deep = deep.getChildFile ("a-long-folder-name");
    auto open = sx::test::freshFolder ("instance").getChildFile ("shared");
    open.createDirectory();
    ::chmod (open.getFullPathName().toRawUTF8(), 0755);
    // An ordinary file stands where the folder should be, so no socket can be made inside it.
    auto notAFolder = sx::test::freshFolder ("instance").getChildFile ("file");
    notAFolder.replaceWithText ("x");

    for (auto& folder : { deep, open, notAFolder })
    {
        SCOPED_TRACE (folder.getFullPathName());
        sx::SingleInstance instance;
        // The outcome has to be alone rather than forwarded: nobody else has received the
        // arguments, so this instance must handle them itself.
        EXPECT_EQ (instance.claim ({ "/a.jpg" }, {}, folder), sx::SingleInstance::Outcome::alone);
    }
}
