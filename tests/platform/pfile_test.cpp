/*
 * Exercises the pfile calls against a real file system: byte-range locks, share modes, look-up of
 * names in any case, renames, atomic writes, flushes, links of unnamed files and file modes. Each
 * test runs on a fixture that gives it a fresh directory under /tmp and removes it afterwards; the
 * fixture's aliases only sort the tests into groups. What one process cannot show about itself is
 * done in forked children: a rival that holds classic fcntl locks and answers over pipes, and a
 * helper that runs a callable without root's privileges. Many checks read errno directly after the
 * call they test, so nothing that could change it may be put between the two.
 */
#include "platform/pfile.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/pfileat.h"
#include "support/bounded_run.h"

namespace fs = std::filesystem;

namespace {

class TempDir : public testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the trailing X's in place with the name it
        // chose.
        char tmpl[] = "/tmp/vrn_pfile_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Creates the file or empties an existing one in place, keeping its inode. The temporary
    // stream closes at the end of the statement, so the text can be read back by the next line.
    static void put(const std::string& p, const std::string& text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so comparing with "" does not prove
    // that the file exists.
    static std::string get(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string dir;
};

// Another program's classic fcntl lock: a child takes F_SETLK and holds it until
// told to go, answering whether it could also take a second range we hold.
class ClassicLocker {
  public:
    // The lock must belong to another process, since classic fcntl locks of one process never
    // conflict with each other. The constructor returns only after the child has reported, so a
    // test can rely on the lock being held as soon as locked() is true.
    ClassicLocker(const std::string& path, off_t start, off_t len) {
        if (::pipe(to_child_) != 0 || ::pipe(from_child_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Drop descriptors inherited from the test, so that their locks die with them.
            for (int i = 3; i < 1024; ++i)
                if (i != to_child_[0] && i != from_child_[1]) ::close(i);
            int fd = ::open(path.c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = start;
            fl.l_len = len;
            // F_SETLK does not wait: if the range is already taken, the child reports 'x' at once
            // instead of hanging.
            char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0) ? 'L' : 'x';
            (void)!::write(from_child_[1], &ok, 1);
            // Each further request is an offset to try; answer 'y' when granted.
            long long off;
            // Ends when the parent closes its end of the pipe, as read then returns 0. Until then
            // the child blocks here and keeps its lock.
            while (::read(to_child_[0], &off, sizeof off) == sizeof off) {
                struct flock t {};
                t.l_type = F_WRLCK;
                t.l_whence = SEEK_SET;
                t.l_start = static_cast<off_t>(off);
                t.l_len = 1;
                char r = ::fcntl(fd, F_SETLK, &t) == 0 ? 'y' : 'n';
                // A granted probe is given back at once, so asking leaves no lock behind. The byte
                // must lie outside the range held from the constructor: there the probe would
                // always be granted, and the unlock would punch a hole in the child's own lock.
                if (r == 'y') {
                    t.l_type = F_UNLCK;
                    ::fcntl(fd, F_SETLK, &t);
                }
                (void)!::write(from_child_[1], &r, 1);
            }
            ::_exit(0);
        }
        ::close(to_child_[0]);
        ::close(from_child_[1]);
        // With the child's ends closed above, a child that dies early gives end of file here
        // rather than a hang, and locked_ stays false.
        char c = 0;
        locked_ = ::read(from_child_[0], &c, 1) == 1 && c == 'L';
    }
    // The pipe has to be closed before waitpid, because its end of file is what makes the child
    // exit. In the other order both processes would wait for each other.
    ~ClassicLocker() {
        ::close(to_child_[1]);
        ::close(from_child_[0]);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool locked() const { return locked_; }
    // Sends the offset as raw bytes and blocks for a one-letter answer. False means refused, but
    // also that the child could not be reached, so the tests pair a refusal with a later grant of
    // the same byte.
    bool try_byte(long long off) {
        char r = 0;
        if (::write(to_child_[1], &off, sizeof off) != sizeof off) return false;
        return ::read(from_child_[0], &r, 1) == 1 && r == 'y';
    }

  private:
    int to_child_[2]{-1, -1};
    int from_child_[2]{-1, -1};
    pid_t pid_ = -1;
    bool locked_ = false;
};

using ByteRangeLock = TempDir;

// Both directions are tried on separate bytes: the rival holds byte 0 and we are refused there,
// then we hold byte 10 and the rival is refused until we unlock it.
TEST_F(ByteRangeLock, ClassicLockOfOtherProgramRefusesUsAndOursRefusesThem) {
    const std::string p = path("base.jhr");
    put(p, "JAM\0");
    ClassicLocker other(p, 0, 1);
    ASSERT_TRUE(other.locked());

    int fd = pfile::open_shared(p, pfile::kReadWrite, pfile::kDenyNone);
    ASSERT_GE(fd, 0);
    // Cleared first, so that the EACCES seen below must come from lock_range.
    errno = 0;
    EXPECT_EQ(pfile::lock_range(fd, 0, 1), -1);
    EXPECT_EQ(errno, EACCES);

    ASSERT_EQ(pfile::lock_range(fd, 10, 1), 0);
    EXPECT_FALSE(other.try_byte(10));
    ASSERT_EQ(pfile::unlock_range(fd, 10, 1), 0);
    EXPECT_TRUE(other.try_byte(10));
    ::close(fd);
}

// A classic fcntl lock is lost as soon as its process closes any descriptor of the file. Locks
// taken with lock_range must outlive that, so a second descriptor is opened and closed while they
// are held.
TEST_F(ByteRangeLock, SurvivesCloseOfAnotherDescriptorAndMayLiePastEnd) {
    const std::string p = path("base.sqd");
    put(p, "");
    int fd = pfile::open_shared(p, pfile::kReadWrite, pfile::kDenyNone);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pfile::lock_range(fd, 0, 1), 0);
    ASSERT_EQ(pfile::lock_range(fd, 0x7FFFFFF0, 4), 0);  // far past the end of an empty file

    int other_fd = pfile::open_shared(p, pfile::kRead, pfile::kDenyNone);
    ASSERT_GE(other_fd, 0);
    ::close(other_fd);

    // The rival takes byte 5, which neither of our ranges covers, so it starts up cleanly and can
    // then probe the bytes we hold.
    ClassicLocker other(p, 5, 1);
    ASSERT_TRUE(other.locked());
    EXPECT_FALSE(other.try_byte(0));
    // The range of 4 bytes from 0x7FFFFFF0 ends at 0x7FFFFFF3, so this probe falls inside it.
    EXPECT_FALSE(other.try_byte(0x7FFFFFF2));
    ::close(fd);
    // Closing the descriptor that took the lock does release it, without an unlock_range.
    EXPECT_TRUE(other.try_byte(0));
}

// To fcntl a length of 0 means everything up to the end of the file, however far it grows. Passed
// on unchecked, an empty range would lock the whole file.
TEST_F(ByteRangeLock, ZeroLengthIsRejected) {
    const std::string p = path("f");
    put(p, "x");
    int fd = pfile::open_shared(p, pfile::kReadWrite, pfile::kDenyNone);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pfile::lock_range(fd, 0, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    ::close(fd);
}

using ShareMode = TempDir;

TEST_F(ShareMode, DenyModesExcludeEachOtherDenyNoneTakesNothing) {
    // The first open is still held while the second is tried; refused says whether the second must
    // fail.
    struct Case {
        int first, second;
        bool refused;
    };
    // The two deny modes are tried against themselves and against each other in both orders, so
    // the outcome may not depend on which came first.
    const Case cases[] = {
        {pfile::kDenyWrite, pfile::kDenyWrite, true},
        {pfile::kDenyReadWrite, pfile::kDenyReadWrite, true},
        {pfile::kDenyReadWrite, pfile::kDenyWrite, true},
        {pfile::kDenyWrite, pfile::kDenyReadWrite, true},
        {pfile::kDenyNone, pfile::kDenyWrite, false},
        {pfile::kDenyNone, pfile::kDenyNone, false},
    };
    const std::string p = path("vrn2.log");
    put(p, "line\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first << " then " << c.second);
        int a = pfile::open_shared(p, pfile::kReadWrite, c.first);
        ASSERT_GE(a, 0);
        errno = 0;
        int b = pfile::open_shared(p, pfile::kReadWrite, c.second);
        if (c.refused) {
            EXPECT_EQ(b, -1);
            EXPECT_EQ(errno, EACCES);
        } else {
            EXPECT_GE(b, 0);
        }
        // Both descriptors are closed before the retry, which therefore meets no holder and must
        // succeed even in the refused cases.
        if (b >= 0) ::close(b);
        ::close(a);
        // Once the holder is gone the same open goes through.
        b = pfile::open_shared(p, pfile::kReadWrite, c.second);
        EXPECT_GE(b, 0);
        if (b >= 0) ::close(b);
    }
}

// The share check has to come before the truncation. An open that passed O_TRUNC straight to the
// system would empty the file first and be refused afterwards.
TEST_F(ShareMode, RefusedTruncatingOpenLeavesHoldersFileWhole) {
    const std::string p = path("state.dat");
    put(p, "precious");
    int a = pfile::open_shared(p, pfile::kReadWrite, pfile::kDenyWrite);
    ASSERT_GE(a, 0);
    EXPECT_EQ(
        pfile::open_shared(p, pfile::kWrite | pfile::kCreate | pfile::kTruncate, pfile::kDenyWrite),
        -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(get(p), "precious");
    ::close(a);
    // The same truncation goes through once the holder has closed, which shows that the earlier
    // refusal came from the share mode and not from the flags.
    int b = pfile::open_shared(p, pfile::kWrite | pfile::kTruncate, pfile::kDenyWrite);
    ASSERT_GE(b, 0);
    ::close(b);
    EXPECT_EQ(get(p), "");
}

using FileOps = TempDir;

// Existing parts of a path are matched in any case, while a last part that does not exist yet is
// created exactly as spelt.
TEST_F(FileOps, CaseDifferingNamesAreFoundNewNamesKeptExact) {
    fs::create_directories(path("MsgBase/Echo"));
    put(path("MsgBase/Echo/AREA1.JHR"), "hdr");

    // Each of the three parts below the temporary directory differs in case from what is on disk,
    // so directories must be matched as well as the file.
    int fd = pfile::open_shared(path("msgbase/ECHO/area1.jhr"), pfile::kRead, pfile::kDenyNone);
    ASSERT_GE(fd, 0);
    // One byte more than is read, and zeroed, so that the three bytes form a terminated string.
    char buf[4] = {};
    EXPECT_EQ(::read(fd, buf, 3), 3);
    EXPECT_STREQ(buf, "hdr");
    ::close(fd);

    fd = pfile::open_shared(path("MSGBASE/echo/NewFile.Dat"), pfile::kWrite | pfile::kCreate,
                            pfile::kDenyNone);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::exists(path("MsgBase/Echo/NewFile.Dat")));
    // The new file went into the existing MsgBase; no second tree in the caller's spelling was
    // made.
    EXPECT_FALSE(fs::exists(path("MSGBASE")));

    // A file another program adds later is seen although the directory was looked at.
    put(path("MsgBase/Echo/LATE.TXT"), "x");
    pfile::FileStat st;
    EXPECT_EQ(pfile::stat_path(path("msgbase/echo/late.txt"), st), 0);
    EXPECT_TRUE(st.is_file);

    // The exact look-up finds only the name as spelt.
    EXPECT_EQ(pfile::stat_exact(path("MsgBase/Echo/LATE.TXT"), st), 0);
    EXPECT_TRUE(st.is_file);
    EXPECT_EQ(pfile::stat_exact(path("msgbase/echo/late.txt"), st), -1);
    EXPECT_EQ(pfile::stat_exact("", st), -1);
}

// A plain rename silently replaces its target. Here a taken target is refused with EEXIST, and it
// counts as taken when it differs only in case.
TEST_F(FileOps, RenameNeverReplaces) {
    put(path("a.msg"), "A");
    put(path("b.msg"), "B");
    put(path("C.MSG"), "C");
    errno = 0;
    EXPECT_EQ(pfile::rename_no_replace(path("a.msg"), path("b.msg")), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(pfile::rename_no_replace(path("a.msg"), path("c.msg")), -1);  // taken in other case
    // After both refusals the source still has its name and the targets their contents, so a
    // refused rename has no partial effect.
    EXPECT_EQ(get(path("a.msg")), "A");
    EXPECT_EQ(get(path("b.msg")), "B");
    EXPECT_EQ(get(path("C.MSG")), "C");

    EXPECT_EQ(pfile::rename_no_replace(path("a.msg"), path("d.msg")), 0);
    EXPECT_FALSE(fs::exists(path("a.msg")));
    EXPECT_EQ(get(path("d.msg")), "A");
}

TEST_F(FileOps, AtomicWriteReplacesWholeKeepsModeLeavesNoTemp) {
    const std::string p = path("virelast.lst");
    // Longer than the new text, so that overwriting in place without cutting the file would leave
    // a visible tail.
    put(p, "old content that is longer");
    ::chmod(p.c_str(), 0640);
    ASSERT_EQ(pfile::write_file_atomic(p, std::string_view("new")), 0);
    EXPECT_EQ(get(p), "new");
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // Under the common umask 022 a new file would get 0644, so 0640 shows that the mode was
    // carried over from the replaced file.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    int n = 0;
    for (auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    // The only entry left is the target, so no temporary file stayed behind.
    EXPECT_EQ(n, 1);

    EXPECT_NE(pfile::write_file_atomic(path("missing/dir/x"), std::string_view("x")), 0);
}

// Each failure must come back with an errno that tells the cases apart: no such directory, a file
// where a directory is needed, a bad descriptor.
TEST_F(FileOps, FlushesReportWhatCannotBeFlushed) {
    const std::string f = path("file");
    put(f, "x");
    EXPECT_EQ(pfile::sync_dir(dir), 0);
    EXPECT_EQ(pfile::sync_dir(path("DIR-THAT-IS-NOT")), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(pfile::sync_dir(f), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(pfile::sync_fd(-1), -1);
    EXPECT_EQ(errno, EBADF);

    // A second descriptor shares the position and is not inherited by programs run.
    const int fd = pfile::open_shared(f, pfile::kRead, pfile::kDenyNone);
    ASSERT_GE(fd, 0);
    const int twin = pfile::dup_fd(fd);
    ASSERT_GE(twin, 0);
    EXPECT_EQ(pfile::sync_fd(twin), 0);
    // Plain dup clears the close-on-exec flag on the copy, so dup_fd has to set it.
    EXPECT_TRUE(::fcntl(twin, F_GETFD) & FD_CLOEXEC);
    // Moving one descriptor to offset 1 and asking the other for its position gives 1 only if both
    // share a single open file.
    EXPECT_EQ(pfile::seek_fd(fd, 1, SEEK_SET), 1);
    EXPECT_EQ(pfile::seek_fd(twin, 0, SEEK_CUR), 1);
    ::close(twin);
    ::close(fd);
    EXPECT_EQ(pfile::dup_fd(-1), -1);
}

TEST_F(FileOps, ABatchFlushesEveryFileAndTheDirectoryAndReportsEachFailure) {
    // Three files and their directory: four flushes, each one done (counted
    // where it happens), and a failure of any one of them reported.
    std::vector<std::string> names;
    for (const char* n : {"a", "b", "c"}) {
        names.push_back(path(n));
        put(names.back(), n);
    }
    // Armed with step 0 no flush fails, but they are still counted: three files and one directory
    // make 4.
    pfile::fault_arm({0, EIO, false, pfile::FaultOn::flush});
    EXPECT_EQ(pfile::sync_files(names, dir), 0);
    EXPECT_EQ(pfile::fault_steps(), 4);
    // Fails the first, second, third and fourth flush in turn, so that no position in the batch,
    // the directory's included, can lose its error.
    for (long k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        for (const bool in_background : {false, true}) {
            pfile::fault_arm({k, EIO, false, pfile::FaultOn::flush});
            const int r = in_background ? pfile::sync_files_async(names, dir).get()
                                        : pfile::sync_files(names, dir);
            // The batch calls return the error number itself, not -1 with errno. fault_hit then
            // confirms that the armed step was reached.
            EXPECT_EQ(r, EIO);
            EXPECT_TRUE(pfile::fault_hit());
        }
    }
    // The armed fault is not tied to this test's objects, so it is cleared before other tests
    // flush anything.
    pfile::fault_disarm();
}

// A descriptor stays with its file whatever happens to the name. is_file_at tells whether the name
// still leads to that same file: writing keeps it so, renaming over it or removing it does not.
TEST_F(FileOps, AnOpenFileIsKnownFromOneRenamedOverItsName) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(const std::string& p, const std::string& other);
        bool same;
    } cases[] = {
        {"untouched", [](const std::string&, const std::string&) {}, true},
        {"written in place",
         [](const std::string& p, const std::string&) {
             std::ofstream(p, std::ios::app) << "more";
         },
         true},
        {"renamed over", [](const std::string& p, const std::string& o) { fs::rename(o, p); },
         false},
        {"removed", [](const std::string& p, const std::string&) { fs::remove(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are written anew in each round, because a case may have replaced or removed
        // them.
        const std::string p = path("base.jhr"), other = path("base.new");
        put(p, "old");
        put(other, "new");
        const int fd = pfile::open_shared(p, pfile::kReadWrite, pfile::kDenyNone);
        ASSERT_GE(fd, 0);
        // The change is made while fd is open, as another program would do it to a base in use.
        c.change(p, other);
        EXPECT_EQ(pfile::is_file_at(fd, p), c.same);
        ::close(fd);
        // After the rename case this file is already gone; fs::remove then just returns false.
        fs::remove(other);
    }
    EXPECT_FALSE(pfile::is_file_at(-1, path("base.jhr")));
}

// Root may write a file of mode 0444, so asking whether a write is permitted would give a
// different answer for root. The result has to come from the mode bits; a missing file does not
// count as read-only.
TEST_F(FileOps, ReadOnlyMeansNoWriteBitEvenForRoot) {
    const std::string p = path("ro.msg");
    put(p, "x");
    ::chmod(p.c_str(), 0444);
    EXPECT_TRUE(pfile::is_read_only(p));
    ::chmod(p.c_str(), 0644);
    EXPECT_FALSE(pfile::is_read_only(p));
    EXPECT_FALSE(pfile::is_read_only(path("none")));
}

// Saves the times, rewrites the file and puts them back. The order matters: the write sets the
// modification time to now, so restoring must come after it.
TEST_F(FileOps, TimeStampKeptAcrossRewriteAndForcedDelete) {
    const std::string p = path("1.msg");
    put(p, "x");
    int fd = pfile::open_shared(p, pfile::kReadWrite, pfile::kDenyNone);
    ASSERT_GE(fd, 0);
    struct timespec at {
    }, mt{};
    mt.tv_sec = 1000000000;
    at.tv_sec = 1000000000;
    ASSERT_EQ(pfile::set_times(fd, at, mt), 0);
    struct timespec at0 {
    }, mt0{};
    ASSERT_EQ(pfile::get_times(fd, at0, mt0), 0);
    // The descriptor still stands at offset 0, so "yy" overwrites the single "x" and the size
    // becomes 2.
    ASSERT_EQ(::write(fd, "yy", 2), 2);
    ASSERT_EQ(pfile::set_times(fd, at0, mt0), 0);
    ::close(fd);
    pfile::FileStat st;
    ASSERT_EQ(pfile::stat_path(p, st), 0);
    EXPECT_EQ(st.mtime.tv_sec, 1000000000);
    EXPECT_EQ(st.size, 2);

    // The name is matched in any case here too; the second delete finds nothing and must say so.
    EXPECT_EQ(pfile::force_delete(path("1.MSG")), 0);
    EXPECT_FALSE(fs::exists(p));
    EXPECT_EQ(pfile::force_delete(p), -1);
}

TEST_F(FileOps, TempFilesAreUniqueAndPrivateUntilRenamed) {
    std::string a, b;
    // The full path of the new file comes back through the last argument. Both files are still
    // open when their names are compared.
    int fa = pfile::make_temp(dir, "VTMP", a);
    int fb = pfile::make_temp(dir, "VTMP", b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    EXPECT_NE(a, b);
    // rfind with position 0 can match only at the start, so this tests that the path begins with
    // the directory and prefix.
    EXPECT_EQ(a.rfind(dir + "/VTMP", 0), 0u);
    EXPECT_TRUE(::fcntl(fa, F_GETFD) & FD_CLOEXEC);
    ::close(fa);
    ::close(fb);
}

}  // namespace

namespace {

// Runs `fn` in a child that has dropped root (which passes every file permission)
// for the nobody user, and returns the int it gives back.
template <class Fn>
int as_unprivileged(Fn fn) {
    // The result travels through a pipe because an exit status carries only 8 bits. -999 means
    // that no pipe could be made, -998 that the child ended without sending a value.
    int pipe_fd[2];
    if (::pipe(pipe_fd) != 0) return -999;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fd[0]);
        // Groups go before the user id: once the process is no longer root it may not change them.
        // A test run by an ordinary user skips this and keeps its own ids.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(2);
        // Runs in the child's copy of memory, so changes to captured variables and failed checks
        // inside fn do not reach the parent; only the returned int does.
        const int v = fn();
        ::_exit(::write(pipe_fd[1], &v, sizeof v) == sizeof v ? 0 : 3);
    }
    ::close(pipe_fd[1]);
    int v = -999;
    if (::read(pipe_fd[0], &v, sizeof v) != sizeof v) v = -998;
    ::close(pipe_fd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return v;
}

}  // namespace

// A share conflict is reported as EACCES, which is also the system's own answer to missing
// permission, so the two must be kept apart. The directory is opened to 0755 first because mkdtemp
// makes it 0700, and the unprivileged child could not enter it.
TEST_F(ShareMode, PermissionRefusalIsNeverTheShareRefusal) {
    ::chmod(dir.c_str(), 0755);
    put(path("ro"), "readable");
    put(path("none"), "secret");
    ::chmod(path("ro").c_str(), 0444);
    ::chmod(path("none").c_str(), 0000);
    fs::create_directories(path("closed"));
    ::chmod(path("closed").c_str(), 0555);
    struct Case {
        std::string name;
        int access;
        int want;  // 0: opened
    };
    // A readable file without a write bit gives EROFS, while a file that may not be read, or a
    // directory that takes no new entry, gives kNoPermission.
    const Case cases[] = {
        {"ro", pfile::kReadWrite, EROFS},
        {"ro", pfile::kWrite | pfile::kTruncate, EROFS},
        {"ro", pfile::kRead, 0},
        {"none", pfile::kRead, pfile::kNoPermission},
        {"none", pfile::kReadWrite, pfile::kNoPermission},
        {"closed/new", pfile::kReadWrite | pfile::kCreate, pfile::kNoPermission},
    };
    for (const Case& c : cases) {
        // Tried with and without a deny mode, as the answer must not depend on whether a share
        // lock is asked for.
        for (int share : {pfile::kDenyNone, pfile::kDenyWrite}) {
            SCOPED_TRACE(c.name + " access " + std::to_string(c.access) + " share " +
                         std::to_string(share));
            const std::string p = path(c.name);
            const int got = as_unprivileged([&] {
                errno = 0;
                // An opened descriptor needs no close, since it goes away when the child exits.
                const int fd = pfile::open_shared(p, c.access, share);
                if (fd >= 0) return 0;
                return errno;
            });
            EXPECT_EQ(got, c.want);
        }
    }
    // One of the refused opens asked for truncation, so the contents are checked as well.
    EXPECT_EQ(get(path("ro")), "readable");
}

// A new file without a name is unseen until linked; the link refuses a taken
// name in any case, and works for a user without privileges too: by path, and
// in a directory held open.
TEST_F(FileOps, UnnamedFileIsUnseenUntilLinkedAndNeverReplaces) {
    // The unprivileged child at the end of the loop has to be able to create entries here.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held open" : "by path");
        const std::string d = path(held ? "held" : "walked");
        fs::create_directory(d);
        ASSERT_EQ(::chmod(d.c_str(), 0777), 0);
        auto in = [&](const std::string& name) { return d + "/" + name; };
        // Gives -1 in the pass by path, so the same calls below serve both ways of naming the
        // directory.
        auto open_dir = [&](const std::string& p) { return held ? pfile::open_dir(p) : -1; };
        const int dfd = open_dir(d);
        if (held) ASSERT_GE(dfd, 0) << std::strerror(errno);
        put(in("B.MSG"), "B");
        const int fd = pfile::make_unnamed(d, dfd);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
        ASSERT_EQ(::write(fd, "new", 3), 3);
        // Only B.MSG is listed: the unnamed file exists and has been written, but has no entry.
        EXPECT_EQ(std::distance(fs::directory_iterator(d), fs::directory_iterator()), 1);
        for (const char* taken : {"B.MSG", "b.msg"}) {
            errno = 0;
            EXPECT_EQ(pfile::link_unnamed(fd, in(taken), dfd), -1) << taken;
            EXPECT_EQ(errno, EEXIST) << taken;
        }
        EXPECT_EQ(get(in("B.MSG")), "B");
        // A refused link does not use up the file; the same descriptor is linked under a free
        // name.
        ASSERT_EQ(pfile::link_unnamed(fd, in("c.msg"), dfd), 0);
        ::close(fd);
        EXPECT_EQ(get(in("c.msg")), "new");
        // The link is seen by the next new name of any case, and so is a file
        // another program made meanwhile.
        put(in("E.msg"), "E");
        for (const char* taken : {"C.MSG", "e.MSG"}) {
            const int again = pfile::make_unnamed(d, dfd);
            ASSERT_GE(again, 0);
            errno = 0;
            EXPECT_EQ(pfile::link_unnamed(again, in(taken), dfd), -1) << taken;
            EXPECT_EQ(errno, EEXIST) << taken;
            ::close(again);
        }
        // A directory named in another case is found all the same.
        fs::create_directory(in("Area"));
        const int sub = open_dir(in("AREA"));
        // Three spellings of one directory are in play: created as Area, opened as AREA, linked
        // through area. The file must end up in the one that exists.
        const int in_sub = pfile::make_unnamed(in("AREA"), sub);
        ASSERT_GE(in_sub, 0) << std::strerror(errno);
        ASSERT_EQ(pfile::link_unnamed(in_sub, in("area/1.msg"), sub), 0);
        ::close(in_sub);
        EXPECT_TRUE(fs::exists(in("Area/1.msg")));
        // A message of a shared base: the mode any new file gets here.
        EXPECT_EQ(static_cast<unsigned>(fs::status(in("c.msg")).permissions() & fs::perms::all),
                  pfile::new_file_mode());

        // On Linux the direct way to link a descriptor needs a capability that root has, so
        // success as root alone would prove little. The child opens the directory itself, with its
        // own rights.
        const int linked = as_unprivileged([&] {
            const int ufd_dir = open_dir(d);
            const int ufd = pfile::make_unnamed(d, ufd_dir);
            if (ufd < 0) return -1;
            const int r = pfile::link_unnamed(ufd, in("d.msg"), ufd_dir);
            ::close(ufd);
            return r;
        });
        EXPECT_EQ(linked, 0);
        EXPECT_TRUE(fs::exists(in("d.msg")));
        if (sub >= 0) ::close(sub);
        if (dfd >= 0) ::close(dfd);
    }
}

namespace {

// Uses lstat, so a symbolic link is not followed. 01000 lies outside the 0777 mask and thus cannot
// equal a mode the tests expect when the file is missing.
mode_t ModeOf(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

// No open waits on a pipe: one without a writer opens for reading and reads
// as empty, one without a reader is refused for writing. The opens that take
// regular files only (a base's) refuse a pipe, a directory, a device.
TEST_F(FileOps, OpensNeverWaitOnAPipeAndBaseOpensTakeRegularFilesOnly) {
    put(path("file"), "x");
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_directory(path("sub"));
    // Opening a pipe normally blocks until the other end is opened, which nobody does here. The
    // steps are therefore gathered into one callable and run under a limit. The ASSERT inside
    // leaves only this lambda.
    const auto steps = [&] {
        int fd = pfile::open_shared(path("pipe"), pfile::kRead, pfile::kDenyNone);
        ASSERT_GE(fd, 0);
        char c = 0;
        // Zero bytes is end of file: there is no writer, and the read does not wait for one.
        EXPECT_EQ(pfile::read_fd(fd, &c, 1), 0);
        pfile::close_fd(fd);
        EXPECT_EQ(pfile::open_shared(path("pipe"), pfile::kWrite, pfile::kDenyNone), -1);
        const pfile::DirAt at(dir);
        for (const char* name : {"pipe", "sub", "/dev/null"}) {
            const std::string p = name[0] == '/' ? name : path(name);
            EXPECT_EQ(pfile::open_shared(p, pfile::kRead | pfile::kRegularOnly, pfile::kDenyNone),
                      -1)
                << name;
            EXPECT_EQ(errno, pfile::kNotRegular) << name;
            EXPECT_EQ(pfile::open_read_exact(p), -1) << name;
            EXPECT_EQ(errno, pfile::kNotRegular) << name;
            // DirAt is given names relative to its directory, so the absolute device path is left
            // out.
            if (name[0] != '/') {
                EXPECT_EQ(at.open_read_exact(name), -1) << name;
                EXPECT_EQ(errno, pfile::kNotRegular) << name;
            }
        }
        // The counterpart of the refusals: an ordinary file passes the same opens.
        fd = pfile::open_shared(path("file"), pfile::kRead | pfile::kRegularOnly, pfile::kDenyNone);
        EXPECT_GE(fd, 0);
        pfile::close_fd(fd);
        fd = at.open_read_exact("file");
        EXPECT_GE(fd, 0);
        pfile::close_fd(fd);
    };
    EXPECT_TRUE(EndsWithin(20, steps));
}

// A sparse file: where its data lies and what it takes on the disk.
TEST_F(FileOps, TheDataOfASparseFileIsFoundPastItsHoles) {
    const std::string p = path("sparse");
    put(p, "");
    // Sets the length to 1 GiB without writing, which leaves the file one large hole on file
    // systems that support them.
    fs::resize_file(p, 1ull << 30);
    {
        // Opened with both in and out, since out alone would truncate the file and lose the length
        // just set.
        std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(1 << 20);
        f << "data";
    }
    const int fd = pfile::open_shared(p, pfile::kRead, pfile::kDenyNone);
    ASSERT_GE(fd, 0);
    // The only data starts at 1 << 20, or 1048576, so a search from 0 skips the hole before it.
    EXPECT_EQ(pfile::next_data(fd, 0), 1u << 20);
    // An offset already inside the data is returned unchanged.
    EXPECT_EQ(pfile::next_data(fd, (1u << 20) + 2), (1u << 20) + 2);
    // From 2 MiB on there is no more data, and the answer is the file's size, 1 GiB, not an error.
    EXPECT_EQ(pfile::next_data(fd, 2u << 20), 1ull << 30);
    EXPECT_LT(pfile::allocated_size(fd), 1u << 20);
    pfile::close_fd(fd);
}

}  // namespace

// Under a wide and a narrow umask: a message of a shared base (unnamed file,
// linked) takes the umask's mode, as any other program's new file there; a
// file of the user's alone is 0600 when made, is narrowed to 0600 again when an
// older one was wider, and is never reached through a symbolic link.
TEST_F(FileOps, SharedFilesTakeTheUmaskPrivateFilesAreTheUsersAlone) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        // The umask belongs to the whole process, so the old one is kept and put back at the end
        // of each pass.
        const mode_t old = ::umask(mask);
        const std::string d = path("m" + std::to_string(mask));
        fs::create_directory(d);
        // For 022 this is 0644, for 077 it is 0600.
        EXPECT_EQ(pfile::new_file_mode(), 0666u & ~mask);

        const int fd = pfile::make_unnamed(d);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(pfile::link_unnamed(fd, d + "/1.msg"), 0);
        ::close(fd);
        EXPECT_EQ(ModeOf(d + "/1.msg"), 0666u & ~mask);

        const int shared = pfile::open_shared(d + "/echo.jdt", pfile::kReadWrite | pfile::kCreate,
                                              pfile::kDenyNone);
        ASSERT_GE(shared, 0);
        ::close(shared);
        EXPECT_EQ(ModeOf(d + "/echo.jdt"), 0666u & ~mask);

        // The private flag must override the umask. The pass with 022 is the telling one: an
        // ordinary file would be 0644 there, whereas under 077 both kinds come out as 0600.
        const int priv = pfile::kPermRead | pfile::kPermWrite | pfile::kPermPrivate;
        const int made = pfile::open_shared(d + "/reply.msg", pfile::kReadWrite | pfile::kCreate,
                                            pfile::kDenyNone, priv);
        ASSERT_GE(made, 0);
        ::close(made);
        EXPECT_EQ(ModeOf(d + "/reply.msg"), 0600u);
        put(d + "/old.msg", "older and wider");
        ::chmod((d + "/old.msg").c_str(), 0644);
        // No kCreate here: the file exists with mode 0644, and opening it is what narrows it.
        const int again =
            pfile::open_shared(d + "/old.msg", pfile::kReadWrite, pfile::kDenyNone, priv);
        ASSERT_GE(again, 0);
        ::close(again);
        EXPECT_EQ(ModeOf(d + "/old.msg"), 0600u);

        put(d + "/elsewhere", "someone else's");
        // Were the link followed, the open would reach and narrow a file outside the caller's
        // choice. It must fail with ELOOP and leave the target's contents alone.
        ASSERT_EQ(::symlink((d + "/elsewhere").c_str(), (d + "/edit.msg").c_str()), 0);
        errno = 0;
        EXPECT_EQ(pfile::open_shared(d + "/edit.msg", pfile::kReadWrite | pfile::kCreate,
                                     pfile::kDenyNone, priv),
                  -1);
        EXPECT_EQ(errno, ELOOP);
        EXPECT_EQ(get(d + "/elsewhere"), "someone else's");
        ::umask(old);
    }
}
