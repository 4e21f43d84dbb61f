// The updater against a loopback HTTPS server, with packages signed by the real minisign program
// and keys made for the test: what ends up in the install folder after each answer the service
// can give.

#include <thread>

#include <gtest/gtest.h>

#include "release_fixture.hpp"
#include "updates/package.hpp"
#include "updates/updater.hpp"

namespace nestlane::updates {
namespace {

namespace fs = std::filesystem;
using nestlane::testing::TempDir;
using namespace nestlane::testing::release;

// The temporary root holds served (what the HTTPS server hands out), app (the install under test)
// and package (the tree packed as 1.1.0). m_old and m_new are snapshots of app and of the packed
// tree, so a test shows that an install was left alone or replaced by comparing app as a whole.
class Updater : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here ends SetUp and keeps the test body from running, so a machine without the
        // tools reports skipped tests rather than failures.
        if (!tools_present())
            GTEST_SKIP() << "minisign, openssl and python3 are needed (scripts/install-deps installs them)";
        m_served = m_root / "served";
        fs::create_directories(m_served);
        // settings() hands the updater only the public half of this first key. A signature by the
        // second key is therefore well formed but comes from the wrong signer.
        m_key = *make_key(m_root.path(), "maker");
        m_other_key = *make_key(m_root.path(), "other");
        m_server = std::make_unique<HttpsServer>(m_served);
        ASSERT_TRUE(m_server->running()) << "the test server did not start";
        m_base = m_server->base();

        // The running version, and the package of the next one with its signatures.
        write(m_app / "nestlane", "#!/bin/sh\necho 1.0.0\n", true);
        write(m_app / "share" / "notes.txt", "old notes\n");
        m_old = snapshot(m_app);
        // Both files differ in content from the old ones, so a half-finished mix of the two
        // versions matches neither snapshot.
        write(m_root / "package" / "nestlane" / "nestlane", "#!/bin/sh\necho 1.1.0\n", true);
        write(m_root / "package" / "nestlane" / "share" / "notes.txt", "new notes\n");
        // With -C the archive's entries start at nestlane/, the single top folder. The snapshot on
        // the next line is taken inside that folder, so its relative paths line up with those of
        // the install folder.
        ASSERT_TRUE(run("tar -czf " + quoted((m_served / "nestlane.tar.gz").string()) + " -C " + quoted((m_root / "package").string()) + " nestlane"));
        m_new = snapshot(m_root / "package" / "nestlane");
    }

    // The minisign signature of a served file, as the manifest carries it.
    std::string signature(const std::string& file, const KeyPair& key, bool legacy = false, const std::string& version = "1.1.0")
    {
        // The version ends up in the signature's trusted comment, as in "nestlane 1.1.0". Signing
        // also leaves a .minisig file beside the served one, which the failure test reads and
        // alters.
        return sign(m_served / file, key, version, legacy);
    }

    // These settings describe a working update from 1.0.0. Tests that need a failure change one
    // field in their own copy, so the cause of the failure is known.
    UpdaterSettings settings()
    {
        UpdaterSettings given;
        given.endpoint = m_base + "latest.json";
        given.public_key = m_key.public_line();
        given.running_version = "1.0.0";
        // This yields two keys in order of preference, linux-x86_64-deb13-tar and then
        // linux-x86_64-deb13.
        given.target_keys = target_keys("x86_64", "deb13");
        given.install_dir = m_app;
        given.program_name = "nestlane";
        // The server's own certificate serves as the authority, since no public one vouches for a
        // loopback server.
        given.connection.ca_file = m_server->certificate();
        return given;
    }

    void publish(const std::string& manifest)
    {
        write(m_served / "latest.json", manifest);
        // Drops a status answer that a test set earlier, such as 204, so that the manifest itself
        // is served again. It does not matter if there was none.
        std::error_code ignored;
        fs::remove(m_served / "latest.json.status", ignored);
    }
    std::string package_entry(const std::string& file, const std::string& signature_text)
    {
        // The parts are joined without JSON escaping, so the file name and signature must hold no
        // quotes or backslashes.
        return R"({"url":")" + m_base + file + R"(","signature":")" + signature_text + R"("})";
    }
    // The work folders the updater leaves beside the install folder: none, once it is done (the
    // lock file stays).
    std::vector<std::string> leftovers()
    {
        std::vector<std::string> names;
        // The root is searched, not the install folder, because work folders are made as siblings
        // of app. That keeps them out of the snapshots, so they need this check of their own.
        for (const auto& entry : fs::directory_iterator(m_root.path()))
            if (entry.path().filename().string().starts_with(".app.update-"))
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Declared first because m_app is initialised from it. Members are destroyed in reverse order,
    // so the directory is removed only after the server object is gone.
    TempDir m_root;
    fs::path m_served;
    fs::path m_app = m_root / "app";
    KeyPair m_key;
    KeyPair m_other_key;
    std::unique_ptr<HttpsServer> m_server;
    std::string m_base;
    std::map<std::string, std::string> m_old;
    std::map<std::string, std::string> m_new;
};

// Two ways of offering nothing: an empty 204 answer, and a manifest that names the running
// version. The second carries a good signature and a whole package, so only the version comparison
// can stop it.
TEST_F(Updater, NothingOfferedInstallsNothing)
{
    write(m_served / "latest.json.status", "204");
    auto checked = check(settings());
    ASSERT_TRUE(checked.has_value()) << checked.error();
    // The outer value says that the check worked, the inner one whether there is an update. Being
    // up to date is thus a success with an empty inside, not an error.
    EXPECT_FALSE(checked->has_value());
    publish(R"({"version":"1.0.0","platforms":{"linux-x86_64-deb13-tar":)" + package_entry("nestlane.tar.gz", signature("nestlane.tar.gz", m_key)) + "}}");
    checked = check(settings());
    ASSERT_TRUE(checked.has_value()) << checked.error();
    EXPECT_FALSE(checked->has_value());
    auto installed = install(settings());
    ASSERT_TRUE(installed.has_value()) << installed.error();
    // The flag tells whether something was installed, so false here is still a successful call.
    EXPECT_FALSE(*installed);
    EXPECT_EQ(snapshot(m_app), m_old);
}

// A newer version under this build's key, under the fallback key, and signed either way.
TEST_F(Updater, ANewerSignedVersionIsInstalledInPlace)
{
    struct Case {
        const char* key;
        bool legacy;
    };
    // The second key is the fallback that target_keys lists last, and it is used here because the
    // manifest offers nothing under the first.
    for (const Case& c : { Case { "linux-x86_64-deb13-tar", false }, Case { "linux-x86_64-deb13", false }, Case { "linux-x86_64-deb13-tar", true } }) {
        SCOPED_TRACE(std::string(c.key) + (c.legacy ? " legacy" : " prehashed"));
        // The round before has replaced the install, so the old version is laid out afresh.
        // Otherwise later rounds would match m_new without installing anything.
        fs::remove_all(m_app);
        write(m_app / "nestlane", "#!/bin/sh\necho 1.0.0\n", true);
        write(m_app / "share" / "notes.txt", "old notes\n");
        publish(std::string(R"({"version":"1.1.0","notes":"x","platforms":{")") + c.key + "\":"
            + package_entry("nestlane.tar.gz", signature("nestlane.tar.gz", m_key, c.legacy)) + "}}");
        auto checked = check(settings());
        // The error is read only when the outer value is missing, as there is none to read when
        // the check succeeded but found no update.
        ASSERT_TRUE(checked.has_value() && checked->has_value()) << (checked ? "" : checked.error());
        EXPECT_EQ((*checked)->version, "1.1.0");
        auto installed = install(settings());
        ASSERT_TRUE(installed.has_value()) << installed.error();
        EXPECT_TRUE(*installed);
        // Whole trees are compared, so a file left over from the old version would show up as well
        // as a missing new one.
        EXPECT_EQ(snapshot(m_app), m_new);
        EXPECT_EQ(leftovers(), std::vector<std::string>());
    }
}

// Every failure leaves the install folder byte for byte as it was, and no work folder behind.
TEST_F(Updater, FailuresLeaveTheOldVersionUntouched)
{
    const std::string good = signature("nestlane.tar.gz", m_key);
    // Reads the file that signing left on the line above, so the order matters. Both altered
    // copies are made before the case list signs the same package again.
    std::string broken = read(m_served / "nestlane.tar.gz.minisig");
    {
        // One character of the signature itself changed (the end of the signature line).
        const size_t line = broken.find('\n', broken.find('\n') + 1) - 10;
        // This spot, ten characters before the end of the second line, lies inside the encoded
        // signature. Swapping in A or B always changes it yet keeps it valid base64, so the case
        // fails on the match and not on the decoding.
        broken[line] = broken[line] == 'A' ? 'B' : 'A';
        write(m_root / "broken.minisig", broken);
    }
    std::string comment = read(m_served / "nestlane.tar.gz.minisig");
    // Only the comment changes, and by text of the same 14 characters. The signature over the
    // package still holds, so the refusal must come from the second signature, which covers the
    // comment.
    comment.replace(comment.find("nestlane 1.1.0"), 14, "nestlane 9.9.9");
    write(m_root / "comment.minisig", comment);
    // One extra byte is enough: the package is offered with the signature made for the original.
    write(m_served / "tampered.tar.gz", read(m_served / "nestlane.tar.gz") + "x");
    write(m_served / "missing.tar.gz.status", "404");

    struct Case {
        std::string name;
        std::string manifest;
        std::string error;
    };
    // Places an entry under the preferred key with version 1.1.0, so the updater gets past
    // choosing a package and fails on the entry itself.
    const auto offer = [&](const std::string& entry) { return R"({"version":"1.1.0","platforms":{"linux-x86_64-deb13-tar":)" + entry + "}}"; };
    // Each case has one thing wrong and expects its exact message, which shows which check stopped
    // it. In the older package case the key and bytes are right, and only the signed version 1.0.1
    // disagrees with the offered 1.1.0, so an old release cannot be passed off as a new one.
    const std::vector<Case> cases = {
        { "no package for this processor", R"({"version":"1.1.0","platforms":{"linux-aarch64-deb13-tar":)" + package_entry("nestlane.tar.gz", good) + "}}",
            "the update has no package for this computer (linux-x86_64-deb13-tar), only for linux-aarch64-deb13-tar" },
        { "only another release's tarball, signed and whole", R"({"version":"1.1.0","platforms":{"linux-x86_64-deb12-tar":)" + package_entry("nestlane.tar.gz", good)
                + R"(,"linux-x86_64-tar":)" + package_entry("nestlane.tar.gz", good) + "}}",
            "the update has no package for this computer (linux-x86_64-deb13-tar), only for linux-x86_64-deb12-tar, linux-x86_64-tar" },
        { "signed by another key", offer(package_entry("nestlane.tar.gz", signature("nestlane.tar.gz", m_other_key))),
            "the package was signed with another key" },
        { "a broken signature", offer(package_entry("nestlane.tar.gz", base64_of(m_root / "broken.minisig"))),
            "the package's signature does not match it" },
        { "an altered trusted comment", offer(package_entry("nestlane.tar.gz", base64_of(m_root / "comment.minisig"))),
            "the signature's trusted comment does not match it" },
        { "a tampered package", offer(package_entry("tampered.tar.gz", good)), "the package's signature does not match it" },
        { "an older signed package offered as newer", offer(package_entry("nestlane.tar.gz", signature("nestlane.tar.gz", m_key, false, "1.0.1"))),
            "the package is signed for another version (nestlane 1.0.1), not 1.1.0" },
        { "a download that fails", offer(package_entry("missing.tar.gz", good)), "Download request failed with status: 404" },
        { "a signature that is not base64", offer(package_entry("nestlane.tar.gz", "not base64!")), "the signature is not valid base64" },
        { "a package over plain HTTP", offer(R"({"url":"http://127.0.0.1/p","signature":")" + good + "\"}"),
            "the package address is not an HTTPS address: http://127.0.0.1/p" },
    };
    // The install is not rebuilt between cases. That works because each case has to leave it equal
    // to m_old, and one that did not would upset those after it too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.manifest);
        auto installed = install(settings());
        ASSERT_FALSE(installed.has_value());
        EXPECT_EQ(installed.error(), c.error);
        EXPECT_EQ(snapshot(m_app), m_old);
        EXPECT_EQ(leftovers(), std::vector<std::string>());
    }

    // A package without the program is refused before anything moves.
    write(m_root / "empty" / "readme.txt", "nothing here\n");
    // The archive is signed with the right key for the right version, so it passes the signature
    // checks and is refused for its contents.
    ASSERT_TRUE(run("tar -czf " + quoted((m_served / "empty.tar.gz").string()) + " -C " + quoted((m_root / "empty").string()) + " readme.txt"));
    publish(offer(package_entry("empty.tar.gz", signature("empty.tar.gz", m_key))));
    auto installed = install(settings());
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "the package does not hold the program nestlane");
    EXPECT_EQ(snapshot(m_app), m_old);
}

// Two installs at once each unpack into a folder of their own; the result is the new version,
// whole, and nothing is left beside it.
TEST_F(Updater, TwoInstallsAtOnceDoNotTrampleEachOther)
{
    // Here the address and signature stand at the top of the manifest, without a platforms table.
    publish(R"({"version":"1.1.0","url":")" + m_base + R"(nestlane.tar.gz","signature":")" + signature("nestlane.tar.gz", m_key) + "\"}");
    // Each thread writes its own result, and both are read only after the joins, so they need no
    // lock.
    tl::expected<bool, std::string> first, second;
    std::thread one([&] { first = install(settings()); });
    std::thread two([&] { second = install(settings()); });
    one.join();
    two.join();
    // Both calls must succeed, but the flag inside is not compared, since the later one may find
    // the new version already in place.
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(snapshot(m_app), m_new);
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

TEST_F(Updater, TheServiceMustBeReachedOverVerifiedHttps)
{
    publish(R"({"version":"1.1.0"})");
    UpdaterSettings plain = settings();
    plain.endpoint = "http://127.0.0.1/latest.json";
    // The address alone is refused here: nothing needs to listen on plain HTTP for the check to
    // fail.
    EXPECT_EQ(check(plain).error(), "update_failed");
    // Without the test's certificate authority the server is not trusted.
    UpdaterSettings untrusted = settings();
    untrusted.connection.ca_file = m_root / "other.pem";
    // Forty characters cut the certificate off just after its header line, so the file exists but
    // holds no usable authority.
    write(m_root / "other.pem", read(m_server->certificate()).substr(0, 40));
    EXPECT_FALSE(check(untrusted).has_value());
    write(m_served / "latest.json.status", "500");
    EXPECT_EQ(check(settings()).error(), "the update service answered with status 500");
}

TEST_F(Updater, AFolderThatCannotBeWrittenIsReportedAndLeftAlone)
{
    publish(R"({"version":"1.1.0","url":")" + m_base + R"(nestlane.tar.gz","signature":")" + signature("nestlane.tar.gz", m_key) + "\"}");
    UpdaterSettings locked = settings();
    // A folder on a file system where nothing can be made, even by root.
    locked.install_dir = "/proc/sys";
    auto installed = install(locked);
    ASSERT_FALSE(installed.has_value());
    // The message is about the parent, /proc, because work folders are made beside the install
    // folder and not inside it.
    EXPECT_EQ(installed.error(), "the folder that holds /proc/sys cannot be written");
}

// Stopped while unpacking, or after the exchange before the old version was removed: the next
// start clears the work folder and leaves the install alone; while another installation holds
// the folder, it touches nothing.
TEST_F(Updater, TheNextStartClearsWhatAnInterruptedInstallLeft)
{
    // The name has the updater's prefix with a made-up ending, so it looks like the work of an
    // earlier run.
    const fs::path work = m_root / ".app.update-def456";
    write(work / "package.tar.gz", "half a download");
    // Version 0.9.0 matches neither snapshot, so it would be noticed if the tidying moved it into
    // the install.
    write(work / "unpacked" / "nestlane" / "nestlane", "#!/bin/sh\necho 0.9.0\n", true);
    {
        // The lock lives only in this block. The first tidy_install call meets it and must leave
        // the folder, and the second comes after its release and must clear it.
        InstallLock busy(m_app, true);
        ASSERT_TRUE(busy.held());
        tidy_install(m_app);
        EXPECT_EQ(leftovers(), std::vector<std::string> { ".app.update-def456" });
    }
    tidy_install(m_app);
    EXPECT_EQ(snapshot(m_app), m_old);
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// A self-contained install lists what it holds; a folder holding anything else is not replaced.
TEST_F(Updater, OnlyAFolderOfItsOwnIsReplaced)
{
    publish(R"({"version":"1.1.0","url":")" + m_base + R"(nestlane.tar.gz","signature":")" + signature("nestlane.tar.gz", m_key) + "\"}");
    UpdaterSettings listed = settings();
    listed.marker_name = "nestlane-self-contained";
    // The list names the program and the share folder, one per line. The marker itself is not
    // listed, and the expected message does not count it as foreign.
    write(m_app / "nestlane-self-contained", "nestlane\nshare\n");
    write(m_app / "Holiday photos" / "beach.jpg", "a picture");
    // m_old was taken before the marker and the photos were added, so this test needs a snapshot
    // of its own.
    const auto before = snapshot(m_app);
    auto installed = install(listed);
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "the install folder " + m_app.string()
            + " holds more than Nestlane (Holiday photos); move Nestlane into a folder of its own to update it");
    EXPECT_EQ(snapshot(m_app), before);

    fs::remove_all(m_app / "Holiday photos");
    installed = install(listed);
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_TRUE(*installed);
    // The new package has no marker file, so equality also shows that the old marker went with the
    // rest of the old folder.
    EXPECT_EQ(snapshot(m_app), m_new);
}

} // namespace
} // namespace nestlane::updates
