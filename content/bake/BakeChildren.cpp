/*
 * Starts one process per command with its output piped back, drains all the pipes in one poll loop
 * until each is closed, then collects every started child's exit status. The vectors of outcomes,
 * process ids, pipes and outputs share the commands' index, and -1 marks a slot with no process or
 * no open pipe. A separate check looks at the files in the work folder, whatever the exit statuses
 * said.
 */
#include "content/bake/BakeChildren.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sx::content
{
juce::String BakeChildOutcome::reason() const
{
    if (! started)
        return "could not be started";
    if (! exitedNormally)
        return signal > 0
                   ? "was killed by signal " + juce::String (signal) + " (" + juce::String (::strsignal (signal)) + ")"
                   : juce::String ("did not exit normally");
    return "exited with status " + juce::String (exitCode);
}

std::vector<BakeChildOutcome> runBakeChildren (const std::vector<juce::StringArray>& commands)
{
    std::vector<BakeChildOutcome> outcomes (commands.size());
    std::vector<pid_t> pids (commands.size(), -1);
    std::vector<int> pipes (commands.size(), -1);
    std::vector<juce::MemoryOutputStream> outputs (commands.size());
    for (size_t i = 0; i < commands.size(); ++i)
    {
        int fds[2];
        // An empty command or a failed pipe leaves the outcome at its defaults, so it reads as not
        // started. Close-on-exec keeps these ends out of children spawned later; one that
        // inherited another's write end would hold that pipe open. The copies made on 1 and 2
        // below do not carry the flag.
        if (commands[i].isEmpty() || ::pipe2 (fds, O_CLOEXEC) != 0)
            continue;
        std::vector<std::string> args;
        for (const auto& a : commands[i])
            args.push_back (a.toStdString());
        // The pointers lead into the strings of args, so args must be complete before they are
        // taken and must outlive the spawn.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 2);
        pid_t pid = -1;
        if (::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        {
            pids[i] = pid;
            pipes[i] = fds[0];
            outcomes[i].started = true;
        }
        else
            ::close (fds[0]);
        // The parent's write end is closed as well, whether or not the spawn worked: while it is
        // open, the read end never reports end of file and the loop below would not finish.
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);
    }

    // All outputs at once, so no child blocks on a full pipe while another is read.
    for (;;)
    {
        std::vector<pollfd> open;
        std::vector<size_t> which;
        for (size_t i = 0; i < pipes.size(); ++i)
            if (pipes[i] >= 0)
            {
                open.push_back ({ pipes[i], POLLIN, 0 });
                which.push_back (i);
            }
        if (open.empty())
            break;
        // Waits without a time limit. An interrupted wait starts over with a rebuilt list; any
        // other failure gives up reading, and the pipes still open are closed after the loop.
        if (::poll (open.data(), open.size(), -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t k = 0; k < open.size(); ++k)
        {
            // Any event leads to a read, not only POLLIN: a child that has ended may show up as
            // POLLHUP alone, and it is the read returning 0 that retires the pipe.
            if (open[k].revents == 0)
                continue;
            char buffer[4096];
            const auto n = ::read (open[k].fd, buffer, sizeof (buffer));
            if (n > 0)
                outputs[which[k]].write (buffer, (size_t) n);
            else if (n == 0 || errno != EINTR)
            {
                ::close (open[k].fd);
                pipes[which[k]] = -1;
            }
        }
    }
    for (auto fd : pipes)
        if (fd >= 0)
            ::close (fd);

    // Waiting comes after the draining, because a child blocked on a full pipe would never exit.
    for (size_t i = 0; i < pids.size(); ++i)
    {
        if (pids[i] <= 0)
            continue;
        int status = 0;
        while (::waitpid (pids[i], &status, 0) < 0 && errno == EINTR)
        {}
        auto& o = outcomes[i];
        // A child killed by signal 9 gets exitedNormally false, exitCode -1 and signal 9, so it
        // cannot pass for status 0.
        o.exitedNormally = WIFEXITED (status);
        o.exitCode = o.exitedNormally ? WEXITSTATUS (status) : -1;
        o.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
        o.output = outputs[i].toString();
    }
    return outcomes;
}

juce::StringArray missingBakeResults (const juce::File& work, int count)
{
    juce::StringArray missing;
    for (int i = 0; i < count; ++i)
    {
        const auto stem = work.getChildFile (juce::String (i));
        // Recipe 3 needs a non-empty 3.pre and a 3.sha whose text up to the first space is not
        // empty. A file that does not exist reads as empty and so counts as missing too.
        const auto hash = stem.withFileExtension ("sha").loadFileAsString().upToFirstOccurrenceOf (" ", false, false);
        if (stem.withFileExtension ("pre").getSize() <= 0 || hash.isEmpty())
            missing.add (juce::String (i));
    }
    return missing;
}
} // namespace sx::content
