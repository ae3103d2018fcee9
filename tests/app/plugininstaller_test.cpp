// The plug-in installer in folders of its own: the resolved paths, what may
// be replaced at a destination, backups kept, removed or restored, the
// report texts, the three flows with answered alerts and panels, and the
// privileged helper run as a program with hostile values.
#include "app/PluginBundleCheck.h"
#include "app/PluginInstaller.h"
#include "app/PluginInstallerDialogs.h"
#include "app/PrivilegedPluginCopy.h"
#include "platform/AppPaths.h"
#include "tests/support/AppDriver.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <deque>
#include <unistd.h>

namespace
{
// The same two names go into the installer's identity, into the bundles made here and into the
// helper's arguments. The built-in bundle's identifier is compared with pluginId as well, so a
// change here has to match the built plug-in.
const char* const pluginFile = "PrismalRimfoldPlugin.plugin";
const char* const pluginId = "com.korvolab.PrismalRimfold.Plugin";

/** A bundle at path whose list names identifier (none when empty) and name,
    and whose "version" file holds version. */
juce::File makeBundle (const juce::File& path, const juce::String& identifier, const juce::String& version,
                       const juce::String& name = "PrismalRimfoldPlugin")
{
    // A property list dict ties a key to its value only by position: the string right after a key
    // belongs to it. That is why pair adds both elements in one step.
    juce::XmlElement plist ("plist");
    auto* dict = plist.createNewChildElement ("dict");
    auto pair = [dict] (const juce::String& key, const juce::String& value) {
        dict->createNewChildElement ("key")->addTextElement (key);
        dict->createNewChildElement ("string")->addTextElement (value);
    };
    // Leaving the key out, instead of writing an empty string, gives a bundle that can be
    // recognised by its CFBundleName alone.
    if (identifier.isNotEmpty())
        pair ("CFBundleIdentifier", identifier);
    pair ("CFBundleName", name);
    // Must run before the list is written, because it also makes Contents. It succeeds on an
    // existing folder too, so a second makeBundle at the same path rewrites list and version in
    // place; tests turn "new" into "newer" that way. EXPECT is used because ASSERT cannot return
    // from a function that has a result.
    EXPECT_TRUE (path.getChildFile ("Contents/Linux").createDirectory().wasOk());
    EXPECT_TRUE (plist.writeTo (path.getChildFile ("Contents/Info.plist")));
    EXPECT_TRUE (path.getChildFile ("Contents/Linux/version").replaceWithText (version));
    return path;
}

// The parameters run link first, then target, the reverse of symlink(). The call fails when
// something already has the link's name or the link's parent folder is absent, but it does not
// need the target to exist.
bool makeLink (const juce::File& link, const juce::File& target)
{
    return ::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

juce::String versionAt (const juce::File& bundle)
{
    // A missing file reads as an empty string, so comparing the result with a version also fails
    // when no bundle is there. The read follows links.
    return bundle.getChildFile ("Contents/Linux/version").loadFileAsString();
}

/** Names in folder, hidden ones included. */
juce::StringArray namesIn (const juce::File& folder)
{
    // Folders report their items in no fixed order, so the names are sorted, case-sensitively,
    // before tests compare them. "Korvolab_Plugins" therefore comes before
    // "PrismalRimfoldPlugin.plugin".
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// Takes the place of the dialogs: each request is recorded, then answered from a queue the test
// fills before it starts the flow. With an empty queue an alert answers with its first button and
// a folder panel counts as cancelled, so a test queues only the answers that differ.
struct AnsweringUi : public PluginInstallerUi
{
    struct Alert
    {
        juce::String message, text;
        juce::StringArray buttons;
    };
    int alert (const juce::String& message, const juce::String& text, const juce::StringArray& buttons) override
    {
        alerts.push_back ({ message, text, buttons });
        if (buttonAnswers.empty())
            return 0;
        const int a = buttonAnswers.front();
        buttonAnswers.pop_front();
        return a;
    }
    std::optional<juce::File> chooseFolder (const juce::String& title, const juce::String& message, const juce::File& start,
                                            const juce::String& prompt) override
    {
        // Panels reuse Alert with shifted meanings: message holds the title, text holds the
        // message, buttons[0] is the path the panel opens at and buttons[1] is the label of its
        // confirm button.
        panels.push_back ({ title, message, { start.getFullPathName(), prompt } });
        if (folderAnswers.empty())
            return std::nullopt;
        auto f = folderAnswers.front();
        folderAnswers.pop_front();
        return f;
    }
    std::vector<Alert> alerts, panels;
    std::deque<int> buttonAnswers;
    std::deque<std::optional<juce::File>> folderAnswers;
};

// An installer whose folders all lie below one fresh root, with the dialogs and the program launch
// replaced. Tests change programStatus, programOutput or the ui queues, run a flow, then read ran,
// ui and the files on disk.
struct InstallerRig
{
    explicit InstallerRig (const juce::String& name)
        : root (sx::test::freshFolder (name)),
          installer ({ "Prismal Rimfold", pluginFile, pluginId, "PrismalRimfoldPlugin", {} }, ui)
    {
        // The source sits inside the folder that becomes applicationFolder, as a shipped bundle
        // would, so the rule against installing into the application has a real folder to work on.
        source = makeBundle (root.getChildFile ("app/PlugIns").getChildFile (pluginFile), pluginId, "new");
        installer.applicationFolder = root.getChildFile ("app");
        installer.photoshopFolder = root.getChildFile ("system/Adobe/Plug-Ins/CC");
        // Being a child of photoshopFolder, this folder is also covered by a rename replacement
        // that refuses whatever lies below photoshopFolder.
        installer.photoshopMakerFolder = installer.photoshopFolder.getChildFile ("Korvolab_Plugins");
        installer.supportRoot = root.getChildFile ("support");
        installer.userDefaultsFile = root.getChildFile ("support/Prismal Rimfold/UserDefaults.settings");
        installer.helperProgram = juce::File (PRISMAL_PLUGIN_HELPER);
        // Nothing is launched: the argument list is kept and the prepared result returned. Both
        // values are read through this at call time, so a test may change them between two runs,
        // and the rig must stay where it was built.
        installer.runProgram = [this] (const juce::StringArray& argv, juce::String& output) {
            ran.push_back (argv);
            output = programOutput;
            return programStatus;
        };
    }
    // Members are built in this order. The installer is handed ui in its constructor, so ui has to
    // stay declared before it, and root comes first because the other paths derive from it.
    juce::File root, source;
    AnsweringUi ui;
    PluginInstaller installer;
    std::vector<juce::StringArray> ran;
    juce::String programOutput;
    int programStatus = 0;
};
} // namespace

TEST (PluginInstaller, CanonicalPathResolvesTheExistingPartAndAppendsTheRest)
{
    // The root itself is resolved first; otherwise a link somewhere above the test folder would
    // show up in the results and not in the expected strings.
    const auto root = juce::File (PluginInstaller::canonicalPath (sx::test::freshFolder ("canonical").getFullPathName()));
    ASSERT_TRUE (root.getChildFile ("real/sub").createDirectory().wasOk());
    ASSERT_TRUE (makeLink (root.getChildFile ("link"), root.getChildFile ("real")));
    const auto r = root.getFullPathName();
    // In the first case link/sub exists and resolves to real/sub, and the missing new/x is
    // appended. In the fourth, "missing" ends the existing part at once, so the rest is only
    // shortened as text and the link it arrives at stays unresolved.
    const std::pair<juce::String, juce::String> cases[] = {
        { r + "/link/sub/new/x", r + "/real/sub/new/x" },
        { r + "/link/../real/missing", r + "/real/missing" }, // ".." after the link is the link target's parent
        { r + "/link/sub/.././/sub", r + "/real/sub" },
        { r + "/missing/../link", r + "/link" }, // text only: nothing below exists
        { r, r },
    };
    for (auto& [in, out] : cases)
        EXPECT_EQ (PluginInstaller::canonicalPath (in), out) << in;
}

TEST (PluginInstaller, InstallBundleReplacesOnlyItsOwnPluginAndLeavesNoHiddenItems)
{
    InstallerRig s ("destinations");
    auto& installer = s.installer;
    const auto folder = s.root.getChildFile ("host/Plugins");
    const auto destination = folder.getChildFile (pluginFile);
    PluginInstaller::Error error;

    // Fresh, with the folders made; then a second install replaces the first.
    ASSERT_TRUE (installer.installBundle (s.source, folder, error)) << error->description;
    // The version text tells which source reached the destination, since the bundles are otherwise
    // alike.
    EXPECT_EQ (versionAt (destination), "new");
    makeBundle (s.source, pluginId, "newer");
    ASSERT_TRUE (installer.installBundle (s.source, folder, error)) << error->description;
    EXPECT_EQ (versionAt (destination), "newer");
    // The listing includes hidden names, so this also shows that neither the staged copy nor the
    // backup of the first install was left behind.
    EXPECT_EQ (namesIn (folder), juce::StringArray (pluginFile));
    EXPECT_FALSE (installer.getIdentity().retainedCopy.has_value());
    // A copy naming no identifier but the bundle name counts as ours.
    destination.deleteRecursively();
    // The name argument defaults to "PrismalRimfoldPlugin", which is the bundle name in the rig's
    // identity; with no identifier in the list it is the only match left.
    makeBundle (destination, {}, "named");
    EXPECT_TRUE (installer.installBundle (s.source, folder, error));
    EXPECT_EQ (versionAt (destination), "newer");

    // Foreign items stay as they are.
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
    };
    // This bundle carries the right file name and identifier, so in the link case being a link is
    // the one reason for the refusal.
    const auto other = makeBundle (s.root.getChildFile ("elsewhere").getChildFile (pluginFile), pluginId, "linked");
    // Each entry puts one kind of foreign item at the destination. The last makes a Contents
    // folder without an Info.plist, so nothing in it says whose bundle it is.
    const Case cases[] = {
        { "plain file", [] (const juce::File& d) { d.replaceWithText ("mine"); } },
        { "symbolic link", [&] (const juce::File& d) { makeLink (d, other); } },
        { "other bundle", [] (const juce::File& d) { makeBundle (d, "org.other.Plugin", "other"); } },
        { "unreadable list", [] (const juce::File& d) { d.getChildFile ("Contents").createDirectory(); } },
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        const auto f = s.root.getChildFile ("foreign").getChildFile (k.name);
        const auto d = f.getChildFile (pluginFile);
        // Needed before make runs, because a link cannot be created in a folder that does not
        // exist.
        f.createDirectory();
        k.make (d);
        // Taken before the refused install, so that a staged copy or a renamed original left in
        // the folder would show in the comparison afterwards.
        const auto before = namesIn (f);
        EXPECT_FALSE (installer.checkDestination (d, error));
        EXPECT_FALSE (installer.installBundle (s.source, f, error));
        ASSERT_TRUE (error.has_value());
        EXPECT_EQ (error->description, "An unrelated item or alias already exists at " + d.getFullPathName()
                                           + ". Move it aside before installing.");
        EXPECT_EQ (namesIn (f), before);
    }
    // Reads the bundle behind the link: a refused install must not have written through the link
    // into its target.
    EXPECT_EQ (versionAt (other), "linked");
    EXPECT_EQ (other.getChildFile ("Contents/Linux/version").loadFileAsString(), "linked");
}

TEST (PluginInstaller, NothingGoesInsideTheApplicationFolderByLinkOrParentSteps)
{
    InstallerRig s ("inside");
    PluginInstaller::Error error;
    ASSERT_TRUE (makeLink (s.root.getChildFile ("applink"), s.root.getChildFile ("app")));
    // One folder reaches the application through a link and the other names it directly; both must
    // end in the same refusal.
    for (auto& folder : { s.root.getChildFile ("applink/Extras"), s.root.getChildFile ("app/PlugIns") })
    {
        SCOPED_TRACE (folder.getFullPathName());
        EXPECT_FALSE (s.installer.installBundle (s.source, folder, error));
        ASSERT_TRUE (error.has_value());
        EXPECT_EQ (error->description, "Choose a plugin folder outside the application bundle.");
    }
    // ".." out of a link into the application folder, written as text.
    EXPECT_FALSE (s.installer.installBundle (
        s.source, juce::File (s.root.getFullPathName() + "/applink/Extras/../../app/More"), error));
    // Neither folder may exist, which means the check runs before folders are made. As text,
    // applink/Extras/../../app/More shortens to app/More, which lies in the application folder.
    EXPECT_FALSE (s.root.getChildFile ("app/Extras").exists());
    EXPECT_FALSE (s.root.getChildFile ("app/More").exists());
    // Next to it is fine.
    EXPECT_TRUE (s.installer.installBundle (s.source, s.root.getChildFile ("application"), error));
}

TEST (PluginInstaller, AnUndeletableBackupIsKeptAndAFailedMoveRestoresTheOldCopy)
{
    InstallerRig s ("backups");
    auto& installer = s.installer;
    const auto folder = s.root.getChildFile ("host");
    const auto destination = folder.getChildFile (pluginFile);
    PluginInstaller::Error error;

    // The old copy will not go: the install stands and the copy is named.
    makeBundle (destination, pluginId, "old");
    // The replaceable file operations return an errno value, with 0 for success. Here the delete
    // always fails, which affects the backup only after the new copy is in place.
    installer.removeItem = [] (const juce::File&) { return EBUSY; };
    ASSERT_TRUE (installer.installBundle (s.source, folder, error));
    EXPECT_EQ (versionAt (destination), "new");
    ASSERT_TRUE (installer.getIdentity().retainedCopy.has_value());
    // Copied out of the identity, because the next failed install, checked below, leaves
    // retainedCopy empty.
    const auto kept = *installer.getIdentity().retainedCopy;
    EXPECT_EQ (kept.getParentDirectory(), folder);
    EXPECT_TRUE (kept.getFileName().startsWith (".KorvoPrevious-"));
    EXPECT_TRUE (juce::Uuid (kept.getFileName().fromFirstOccurrenceOf ("-", false, false)).toDashedString().isNotEmpty());
    EXPECT_EQ (versionAt (kept), "old");
    // Cleared by hand, as the later listing expects the plug-in to be the only item in the folder.
    kept.deleteRecursively();
    installer.removeItem = [] (const juce::File& f) { return f.deleteRecursively() ? 0 : EIO; };

    // The new copy cannot move in: the old one is put back.
    makeBundle (destination, pluginId, "old");
    // A copy of the original function, which the replacements call for the moves they let through.
    // Calling installer.renameItem from inside its own replacement would recurse without end.
    const auto rename = installer.renameItem;
    installer.renameItem = [&] (const juce::File& from, const juce::File& to) {
        // Only the staged copy's move onto the destination fails. The backup has a different
        // prefix, so its move back passes and the old version returns.
        return to == destination && from.getFileName().startsWith (".KorvoPlugin-") ? EIO : rename (from, to);
    };
    EXPECT_FALSE (installer.installBundle (s.source, folder, error));
    ASSERT_TRUE (error.has_value());
    EXPECT_EQ (error->posixCode, EIO);
    EXPECT_EQ (versionAt (destination), "old");
    // After the rollback both hidden items are gone: the backup has its old name again and the
    // staged copy was removed.
    EXPECT_EQ (namesIn (folder), juce::StringArray (pluginFile));
    EXPECT_FALSE (installer.getIdentity().retainedCopy.has_value());

    // Nor can the old one come back: it stays under its hidden name, reported.
    installer.renameItem = [&] (const juce::File& from, const juce::File& to) {
        // Now whatever moves onto the destination fails, the backup included. Moving the old copy
        // away to its hidden name still works, so the destination ends up empty.
        return to == destination ? EIO : rename (from, to);
    };
    EXPECT_FALSE (installer.installBundle (s.source, folder, error));
    ASSERT_TRUE (installer.getIdentity().retainedCopy.has_value());
    const auto backup = *installer.getIdentity().retainedCopy;
    EXPECT_EQ (error->description, "Installation failed. The previous plugin is retained at " + backup.getFullPathName() + ".");
    EXPECT_EQ (versionAt (backup), "old");
    EXPECT_FALSE (destination.exists());
    // The backup alone remains; the staged new copy is cleaned up even when the rollback fails.
    EXPECT_EQ (namesIn (folder), juce::StringArray (backup.getFileName()));
}

TEST (PluginInstaller, ReportTexts)
{
    // The literal is split before "Allow" because a \x escape takes in as many hex digits as
    // follow, and A is one. CharPointer_UTF8 makes JUCE read the bytes as UTF-8.
    const juce::String affinityHint = juce::String (juce::CharPointer_UTF8 (
        "In Affinity\xe2\x80\x99s Settings > Photoshop Plugins, enable \xe2\x80\x98" "Allow Unknown plugins to be used\xe2\x80\x99 "
        "if the filter is listed as Unknown, then restart Affinity."));
    const juce::String noAffinity = "No initialized Affinity V3 or Affinity Photo 1/2 installation was found. Open Affinity "
                                    "once, then run Install / Update again, or choose a custom folder.";
    // The arguments begin with the installed, failed and kept entries. With the last two empty,
    // their sections and the blank lines around them must be absent.
    EXPECT_EQ (PluginInstaller::buildReport ({ "Photoshop CC\n/ps" }, {}, {}, 1),
               "Photoshop CC\n/ps\n\nRestart these hosts before using the plugin.\n\n" + noAffinity);
    // With all three lists filled, this fixes the order of the sections: installed hosts, restart
    // note, hint, failures, folder advice, then kept copies one to a line.
    EXPECT_EQ (PluginInstaller::buildReport ({ "Affinity V3\n/a" }, { "Photoshop CC: denied" }, { "/ps/.KorvoPrevious-1", "/a/.KorvoPrevious-2" }, 2),
               "Affinity V3\n/a\n\nRestart these hosts before using the plugin.\n\n" + affinityHint
                   + "\n\nCould not install:\nPhotoshop CC: denied\n\n"
                   + juce::String (juce::CharPointer_UTF8 ("For Affinity, use Choose Folder and select its default Plugins "
                                                           "folder, or a custom folder added in Affinity\xe2\x80\x99s "
                                                           "Photoshop Plugins settings."))
                   + "\n\nOlder copies could not be deleted and were kept in hidden backup folders:\n"
                     "/ps/.KorvoPrevious-1\n/a/.KorvoPrevious-2");
}

TEST (PluginInstaller, InstallUpdateGoesToTheSystemFolderAsAdministratorAndToAffinity)
{
    InstallerRig s ("known");
    auto& installer = s.installer;
    const auto affinity = s.root.getChildFile ("support/Affinity");
    // The two support folders stand for two detected hosts, which is why the report below lists
    // two headings before its failures.
    ASSERT_TRUE (affinity.createDirectory().wasOk());
    ASSERT_TRUE (s.root.getChildFile ("support/Affinity Photo 2").createDirectory().wasOk());
    // The system folder refuses the plain install.
    const auto rename = installer.renameItem;
    // Refusing moves into the system folder with EACCES is what sends the installer on to the
    // privileged program; other folders keep the real rename.
    installer.renameItem = [&] (const juce::File& from, const juce::File& to) {
        return to.isAChildOf (installer.photoshopFolder) ? EACCES : rename (from, to);
    };

    // The password prompt is dismissed.
    s.programStatus = 126;
    installer.installToKnownHosts (s.source);
    ASSERT_EQ (s.ran.size(), 1u);
    // The full argument order: pkexec, helper, source, folder, identifier, bundle name, file name.
    // Each value is an element of its own, and the folder's index 3 is used again further down.
    juce::StringArray expected;
    for (auto& a : { juce::String ("pkexec"), juce::String (PRISMAL_PLUGIN_HELPER), s.source.getFullPathName(),
                     installer.photoshopFolder.getFullPathName(), juce::String (pluginId),
                     juce::String ("PrismalRimfoldPlugin"), juce::String (pluginFile) })
        expected.add (a);
    EXPECT_EQ (s.ran[0], expected);
    ASSERT_EQ (s.ui.alerts.size(), 1u);
    EXPECT_EQ (s.ui.alerts[0].message, "Plugin installation results");
    // A reference into the alerts vector: the next flow appends to it and may move its elements,
    // so report must not be used after that.
    const auto& report = s.ui.alerts[0].text;
    EXPECT_TRUE (report.startsWith ("Affinity V3\n" + affinity.getFullPathName() + "/Plugins/Korvolab\n\nAffinity Photo 2 (website)\n"))
        << report;
    EXPECT_TRUE (report.contains ("Could not install:\nPhotoshop CC: Photoshop installation was cancelled. Other "
                                  "successful installations are listed separately."))
        << report;
    // The other host's copy went in although the system folder failed: one host's failure does not
    // stop the rest.
    EXPECT_EQ (versionAt (affinity.getChildFile ("Plugins/Korvolab").getChildFile (pluginFile)), "new");

    // Granted: the helper reports a copy it kept; a maker sub-folder holding the plug-in is the target.
    makeBundle (installer.photoshopMakerFolder.getChildFile (pluginFile), pluginId, "old");
    // Cleared so that size 1 and index 0 mean the second run. The alerts are not cleared, so this
    // run's report is alerts[1].
    s.ran.clear();
    s.programStatus = 0;
    // Imitates the line the helper prints for a backup it could not delete: prefix, path, newline.
    // The report must end with the path alone, without the newline.
    s.programOutput = juce::String (PrivilegedPluginCopy::retainedPrefix) + installer.photoshopMakerFolder.getFullPathName()
                      + "/.KorvoPrevious-X\n";
    installer.installToKnownHosts (s.source);
    ASSERT_EQ (s.ran.size(), 1u) << s.ui.alerts.back().text;
    EXPECT_EQ (s.ran[0][3], installer.photoshopMakerFolder.getFullPathName());
    EXPECT_EQ (s.ui.alerts[1].message, "Plugin installed");
    EXPECT_TRUE (s.ui.alerts[1].text.startsWith ("Photoshop CC\n" + installer.photoshopMakerFolder.getFullPathName() + "\n\n"));
    EXPECT_TRUE (s.ui.alerts[1].text.endsWith ("hidden backup folders:\n" + installer.photoshopMakerFolder.getFullPathName()
                                               + "/.KorvoPrevious-X"))
        << s.ui.alerts[1].text;

    // No helper program, or no pkexec: the system's failure text; other folders refused.
    PluginInstaller::Error error;
    s.programStatus = -1;
    // This call and the next both return false, so only the description tells a failed program
    // from a refused folder.
    EXPECT_FALSE (installer.installForPhotoshopAsAdministrator (s.source, installer.photoshopFolder.getFullPathName(), error));
    EXPECT_EQ (error->description, "The system could not install the Photoshop plugin.");
    EXPECT_FALSE (installer.installForPhotoshopAsAdministrator (s.source, s.root.getFullPathName(), error));
    EXPECT_EQ (error->description, "Unsupported Photoshop installation folder.");
}

TEST (PluginInstaller, AnAffinityFolderWithoutPermissionIsGrantedOnceAndRemembered)
{
    InstallerRig s ("grant");
    auto& installer = s.installer;
    auto detected = s.root.getChildFile ("support/Affinity/Plugins/Korvolab");
    const auto granted = s.root.getChildFile ("granted");
    const auto rename = installer.renameItem;
    // Only the detected folder is refused; the granted one lies outside it, so the same install
    // succeeds there.
    installer.renameItem = [&] (const juce::File& from, const juce::File& to) {
        return to.isAChildOf (detected) ? EACCES : rename (from, to);
    };
    PluginInstaller::Error error;

    // Cancelled: nothing installed, and it says so.
    auto folder = detected;
    // No folder answer is queued, so the panel counts as cancelled.
    EXPECT_FALSE (installer.installForAffinity (s.source, folder, error));
    EXPECT_EQ (error->description, "Folder access was cancelled; this Affinity plugin was not updated.");
    ASSERT_EQ (s.ui.panels.size(), 1u);
    EXPECT_EQ (s.ui.panels[0].message, juce::String (juce::CharPointer_UTF8 ("Allow Access to Affinity\xe2\x80\x99s Plugin Folder")));
    EXPECT_EQ (s.ui.panels[0].buttons[0], detected.getFullPathName());

    // Granted: installed there, and later runs go there without asking.
    s.ui.folderAnswers.push_back (granted);
    EXPECT_TRUE (installer.installForAffinity (s.source, folder, error));
    EXPECT_EQ (folder, granted);
    EXPECT_EQ (versionAt (granted.getChildFile (pluginFile)), "new");
    // A successful call writes the folder it really used back into this variable, so it is reset
    // to the detected one, as a new run would begin. The source also becomes "newer", to tell this
    // install from the last.
    folder = detected;
    makeBundle (s.source, pluginId, "newer");
    EXPECT_TRUE (installer.installForAffinity (s.source, folder, error));
    EXPECT_EQ (folder, granted);
    EXPECT_EQ (versionAt (granted.getChildFile (pluginFile)), "newer");
    // One panel was cancelled and one granted; the third call added none, because the remembered
    // folder was used.
    EXPECT_EQ (s.ui.panels.size(), 2u);
    // A remembered folder that is gone counts as absent: asked again.
    granted.deleteRecursively();
    folder = detected;
    EXPECT_FALSE (installer.installForAffinity (s.source, folder, error));
    EXPECT_EQ (s.ui.panels.size(), 3u);
}

TEST (PluginInstaller, ChooseFolderInstallsAsksBeforeUpdatingAndRemembersTheFolder)
{
    InstallerRig s ("chosen");
    auto& installer = s.installer;
    const auto folder = s.root.getChildFile ("custom");
    const auto destination = folder.getChildFile (pluginFile);

    // Answers are queued first, since the flow runs to its end inside the call. The folder does
    // not exist yet; the install makes it.
    s.ui.folderAnswers.push_back (folder);
    installer.installToChosenFolder (s.source);
    // With nothing at the destination there is no update question, so the result is the only
    // alert.
    ASSERT_EQ (s.ui.alerts.size(), 1u);
    EXPECT_EQ (s.ui.panels[0].message, "Install Prismal Rimfold Plugin");
    EXPECT_EQ (s.ui.panels[0].buttons[1], "Install Here");
    EXPECT_EQ (s.ui.alerts[0].message, "Plugin installed");
    EXPECT_TRUE (s.ui.alerts[0].text.startsWith (destination.getFullPathName() + "\n\nRestart Photoshop. In Affinity"));
    EXPECT_EQ (versionAt (destination), "new");

    // The next panel opens there; the update is asked first, and Cancel changes nothing.
    makeBundle (s.source, pluginId, "newer");
    s.ui.folderAnswers.push_back (folder);
    s.ui.buttonAnswers.push_back (1);
    installer.installToChosenFolder (s.source);
    EXPECT_EQ (s.ui.panels[1].buttons[0], folder.getFullPathName());
    // The question is the second alert and the last so far: after Cancel no result is reported.
    ASSERT_EQ (s.ui.alerts.size(), 2u);
    EXPECT_EQ (s.ui.alerts[1].message, "Update Prismal Rimfold Plugin?");
    EXPECT_EQ (s.ui.alerts[1].text, "Replace the copy in " + folder.getFullPathName() + ", then restart Photoshop or Affinity.");
    EXPECT_EQ (versionAt (destination), "new");
    s.ui.folderAnswers.push_back (folder);
    // Zero is the index of the confirming button, the same answer an empty queue would give; it is
    // written out to contrast with the 1 above.
    s.ui.buttonAnswers.push_back (0);
    installer.installToChosenFolder (s.source);
    EXPECT_EQ (versionAt (destination), "newer");

    // A foreign item: the failure alert, nothing touched.
    const auto foreign = s.root.getChildFile ("foreign");
    // create() makes the missing parent folder as well and leaves an empty file, which is not a
    // bundle and so not replaceable.
    foreign.getChildFile (pluginFile).create();
    s.ui.folderAnswers.push_back (foreign);
    installer.installToChosenFolder (s.source);
    EXPECT_EQ (s.ui.alerts.back().message, "Plugin installation failed");
    EXPECT_TRUE (s.ui.alerts.back().text.startsWith ("An unrelated item or alias already exists at "));
    EXPECT_TRUE (foreign.getChildFile (pluginFile).existsAsFile());
}

TEST (PluginInstaller, TheBuiltInBundleIsCheckedBeforeAnything)
{
    // Unlike the other flows, runPluginInstaller takes no source and finds the bundle itself, so
    // the one the rig made does not count.
    InstallerRig s ("builtin");
    // The test program has no bundle beside it.
    s.installer.runPluginInstaller();
    ASSERT_EQ (s.ui.alerts.size(), 1u);
    EXPECT_EQ (s.ui.alerts[0].message, "Plugin installation failed");
    EXPECT_EQ (s.ui.alerts[0].text, "The included plugin is missing or invalid. Reinstall the complete application.");
    // The build puts the real one beside the program.
    EXPECT_EQ (PluginBundleCheck::identifierOf (juce::File (PRISMAL_BUILT_IN_PLUGIN)), pluginId);
}

TEST (PluginInstallHelper, TheProgramCopiesOnlyTheApplicationsBundleIntoTheSharedFolders)
{
    // The helper is the one running as root: it checks what it copies where
    // itself. Its shared folder is the test home's; its bundle the build's.
    const auto root = sx::test::freshFolder ("helper");
    const auto shared = sx::AppPaths::photoshopPluginFolder();
    // Removed with its parent, so the first run has to make the folders itself.
    shared.getParentDirectory().deleteRecursively();
    const juce::File builtIn (PRISMAL_BUILT_IN_PLUGIN);
    ASSERT_EQ (PluginBundleCheck::identifierOf (builtIn), pluginId);
    // Passed as the bundle name. Its quotes, substitutions and line break must arrive as plain
    // text; if a shell expanded them, a file named pwned would appear, which is looked for below
    // in the working directory and in root.
    const juce::String hostile = "it's \"$(touch pwned)\" `id` and\nline";

    // Runs the built helper as a process of its own, with the arguments in the order the installer
    // puts after pkexec, and returns its exit status.
    auto run = [&] (const juce::String& source, const juce::String& into, juce::String& output,
                    const juce::String& fileName = pluginFile) {
        return sx::test::AppDriver::runCommand ({ PRISMAL_PLUGIN_HELPER, source, into, pluginId,
                                                  hostile, fileName },
                                                {}, root.getChildFile ("helper.log"), &output);
    };
    juce::String output;
    for (auto& folder : { shared, shared.getChildFile ("Korvolab_Plugins") })
    {
        ASSERT_EQ (run (builtIn.getFullPathName(), folder.getFullPathName(), output), 0) << output;
        EXPECT_EQ (PluginBundleCheck::identifierOf (folder.getChildFile (pluginFile)), pluginId);
    }
    // Again: the first copy is replaced and its backup removed.
    ASSERT_EQ (run (builtIn.getFullPathName(), shared.getFullPathName(), output), 0) << output;
    EXPECT_EQ (namesIn (shared), juce::StringArray ({ "Korvolab_Plugins", pluginFile }));
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());
    EXPECT_FALSE (root.getChildFile ("pwned").exists());

    // Anything else is refused before a file is touched.
    const auto copy = makeBundle (root.getChildFile ("PlugIns").getChildFile (pluginFile), pluginId, "copy");
    const auto other = root.getChildFile ("other");
    const auto linkToCopy = root.getChildFile ("link.plugin");
    ASSERT_TRUE (makeLink (linkToCopy, copy));
    struct Case { const char* what; juce::String source, folder, fileName, reason; };
    const auto sharedPath = shared.getFullPathName();
    // Each case departs from a good request in one point: the source, the file name or the folder.
    // The last shows that the folder has to be given in its exact spelling, because a path with a
    // parent step is refused.
    const Case cases[] = {
        { "a copy of the bundle elsewhere", copy.getFullPathName(), sharedPath, pluginFile,
          "Only the application's own plugin can be installed." },
        { "a link to such a copy", linkToCopy.getFullPathName(), sharedPath, pluginFile,
          "Only the application's own plugin can be installed." },
        { "another bundle of the application's folder", builtIn.getFullPathName(), sharedPath, "Other.plugin",
          "Only the application's own plugin can be installed." },
        { "a folder of the caller's choosing", builtIn.getFullPathName(), other.getFullPathName(), pluginFile,
          "The plugin can be installed only into the shared plug-in folders." },
        { "the shared folder written another way", builtIn.getFullPathName(), sharedPath + "/../CC", pluginFile,
          "The plugin can be installed only into the shared plug-in folders." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Status 2 marks a request refused by its arguments. The linked folder further down is an
        // accepted argument that fails later, and gives 1.
        EXPECT_EQ (run (c.source, c.folder, output, c.fileName), 2);
        EXPECT_EQ (output.trim(), c.reason);
    }
    EXPECT_FALSE (other.exists());

    // A link along the shared folder's own path.
    const auto adobe = shared.getParentDirectory().getParentDirectory();
    // The real folder has to go first, because symlink() cannot replace an existing name.
    adobe.deleteRecursively();
    root.getChildFile ("real").createDirectory();
    ASSERT_TRUE (makeLink (adobe, root.getChildFile ("real")));
    EXPECT_EQ (run (builtIn.getFullPathName(), sharedPath, output), 1);
    EXPECT_EQ (output.trim(), "Plugin folder contains an alias: " + adobe.getFullPathName());
    // Nothing was created through the link, so the path is checked before any folder is made.
    EXPECT_FALSE (root.getChildFile ("real/Plug-Ins").exists());
    // Deletes the link itself and not its target, so later users of the shared folder do not run
    // into it.
    adobe.deleteFile();
}

TEST (PluginInstallHelper, ABackupThatWillNotGoIsKeptBesideTheDestinationAndTheInstallStands)
{
    const auto root = sx::test::freshFolder ("helper-retained");
    const auto source = makeBundle (root.getChildFile ("src/PlugIns").getChildFile (pluginFile), pluginId, "new");
    const auto folder = root.getChildFile ("CC");
    makeBundle (folder.getChildFile (pluginFile), pluginId, "old");
    // The copy runs inside this process and not as the helper program, because a replacement set
    // here would not reach another process.
    PrivilegedPluginCopy::removePrevious() = [] (const juce::File&) { return EBUSY; };
    juce::String output;
    PrivilegedPluginCopy::Allowed allowed;
    // Takes the place of the helper's own lists for this call, so bundles and folders below root
    // are accepted.
    allowed.bundleFolders = { root.getChildFile ("src") };
    allowed.pluginFolders = { folder };
    const int status = PrivilegedPluginCopy::run (
        { source.getFullPathName(), folder.getFullPathName(), pluginId, "PrismalRimfoldPlugin", pluginFile }, output,
        juce::File ("/tmp"), allowed);
    // Put back straight after the run, before an ASSERT below could leave the test early with the
    // failing delete still set.
    PrivilegedPluginCopy::removePrevious() = [] (const juce::File& f) { return f.deleteRecursively() ? 0 : EIO; };
    EXPECT_EQ (status, 0);
    ASSERT_TRUE (output.startsWith (PrivilegedPluginCopy::retainedPrefix)) << output;
    const juce::File kept (output.fromFirstOccurrenceOf (PrivilegedPluginCopy::retainedPrefix, false, false));
    EXPECT_EQ (kept.getParentDirectory(), folder);
    EXPECT_EQ (versionAt (kept), "old");
    EXPECT_EQ (versionAt (folder.getChildFile (pluginFile)), "new");
    // Exactly the new plug-in and the kept copy; a staged copy left over would make three.
    EXPECT_EQ (namesIn (folder).size(), 2);
}

TEST (PluginInstallerDialogs, TheAlertAnswersWithTheIndexOfThePressedButton)
{
    // A real window (addToDesktop) on this test's own screen.
    PluginInstallerDialogs dialogs;
    // The first and the last button are tried, so an answer that was always 0 would fail the
    // second round.
    for (int pressed : { 0, 2 })
    {
        juce::StringArray shown;
        // Scheduled before alert() is called, because that call blocks until a button is pressed.
        // Its message loop runs the callback, so the captured locals are still alive then.
        juce::Timer::callAfterDelay (100, [&] {
            auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            if (window == nullptr)
                return;
            // The window has other child components too, so only text buttons are collected. Their
            // order is the one compared with the requested labels below.
            std::vector<juce::TextButton*> buttons;
            for (auto* child : window->getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child))
                    buttons.push_back (b);
            // Labels are recorded before the click, so the list is complete when alert() returns.
            for (auto* b : buttons)
                shown.add (b->getButtonText());
            if ((size_t) pressed < buttons.size())
                buttons[(size_t) pressed]->triggerClick();
        });
        const int answer = dialogs.alert ("Prismal Rimfold Photoshop/Affinity Plugin", "Install / Update copies...",
                                          { "Install / Update", "Choose Folder", "Done" });
        EXPECT_EQ (answer, pressed);
        EXPECT_EQ (shown, juce::StringArray ({ "Install / Update", "Choose Folder", "Done" }));
    }
}
