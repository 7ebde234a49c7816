import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;
import java.util.zip.ZipOutputStream;

/**
 * The jar used alone: {@code java -cp stereo-brimlet.jar:. App} in a folder
 * holding nothing but a copy of the jar and the program, with no library path.
 * Checks where the native library comes from (the cache folder by
 * XDG_CACHE_HOME, HOME, user.home; the temporary folder; a fresh private
 * folder), that it is extracted once into a private, content-addressed folder
 * and loaded through a descriptor of the checked file, that several JVMs may
 * start at once, that a damaged, foreign or open extraction or a non-folder in
 * its place is set aside and replaced, that leftovers of a killed start go
 * (never while another start holds the lock), that two versions of the jar
 * never share files, that the error names every place tried, and that an
 * installed library still wins.  No start hangs (each child has a generous
 * limit): a lock held past the loader's wait sends it to the next place, and
 * the error then says so.  Run as root, it also plays another user (setpriv,
 * chown): a folder of someone else's is never used; a cache folder others can
 * write is set aside, not tightened and used; whatever stands at .lock (a
 * FIFO, another user's file kept locked, a file others can open, a link) is
 * set aside, never opened as it stands; a link of another user's at
 * $HOME/.cache is not followed; and fresh folders that killed starts left go,
 * but never another user's nor one a live start holds.
 *
 * In six parts, each a test of its own so that they run beside each other: {@code places} (the first
 * starts, damage, tampering, leftovers), {@code locks} (held locks, the cache folder's order, starts at once,
 * versions), {@code errors} (places that cannot serve, the error, an installed library), {@code users}
 * (another user's folders and leftovers, a full cache), {@code others} (what another user left at the
 * lock, links, another user's own start), the last two as root only, and {@code planted} (a library planted
 * in the start folder or a folder named by a relative entry, which never runs, and a tree too deep to
 * remove in a cache others could write, which never stops the start; played by another user as root, else
 * by the user). Each begins with a first start into an empty cache. What another user runs or plants is in a
 * folder made for the run in java.io.tmpdir (the deep tree in /dev/shm when there is room), which it can
 * reach wherever the build is (a clone under /root, say), removed at the end.
 *
 * <pre>java JarAloneCheck JAR JAVA_HOME ROWS COLS INSTALLED_LIBRARY_DIR WORK_DIR PART C_COMPILER</pre>
 */
public final class JarAloneCheck {
    private static final String APP = """
        import java.nio.file.Files;
        import java.nio.file.Path;
        import stereo.BrimletLibrary;
        import stereo.brimlet;

        public class App {
            public static void main(String[] args) throws Exception {
                int[] rgb = new brimlet().cppGrabImage(null, false, 1);
                System.out.println("frame " + brimlet.ROWS + " x " + brimlet.COLS + " " + rgb.length);
                System.out.println("library " + BrimletLibrary.loaded().path());
                for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
                    if (line.contains("/libstereo_brimlet.so")) {
                        System.out.println("mapped " + line.substring(line.indexOf('/')));
                        break;
                    }
                }
            }
        }
        """;
    /** The other user root plays: nobody. */
    private static final int OTHER = 65534;

    /** Far longer than any start takes, even under sanitizers on a busy machine: a start not ended by then hangs. */
    private static final long HANG_SECONDS = 60;

    private static Path java;
    private static Path scratch;
    private static Path reachable;
    private static String expectedFrame;
    private static int failures;

    /** Where a start loaded its library from, as the library reports it and as the process maps it. */
    private record Loaded(Path library, String mapped, String out) {}

    public static void main(String[] args) throws Exception {
        Path jar = Path.of(args[0]);
        Path jdk = Path.of(args[1]);
        java = jdk.resolve("bin/java");
        int rows = Integer.parseInt(args[2]);
        int cols = Integer.parseInt(args[3]);
        expectedFrame = "frame " + rows + " x " + cols + " " + 3 * rows * cols;
        Path installed = Path.of(args[4]);
        Path work = Path.of(args[5]);
        String part = args[6];
        String compiler = args[7];
        if (!List.of("places", "locks", "errors", "users", "others", "planted").contains(part)) {
            throw new IllegalArgumentException("PART is places, locks, errors, users, others or planted, not " + part);
        }
        deleteTree(work);
        Files.createDirectories(work);
        // Readable by the other user, as an installed jar is.
        Files.setPosixFilePermissions(work, PosixFilePermissions.fromString("rwxr-xr-x"));
        scratch = Files.createDirectories(work.resolve("scratch"));

        Path app = Files.createDirectories(work.resolve("app"));
        Files.copy(jar, app.resolve("stereo-brimlet.jar"));
        Files.writeString(app.resolve("App.java"), APP);
        run(app, List.of(jdk.resolve("bin/javac").toString(), "-cp", "stereo-brimlet.jar", "App.java"), Map.of(),
            "");

        // First start: extracted into $HOME/.cache/stereo_brimlet/<platform>-<sha256>.
        Path home = work.resolve("home");
        Path cache = home.resolve(".cache/stereo_brimlet");
        Loaded first = grab(app, home, Map.of(), List.of());
        Path loaded = first.library();
        check(loaded.startsWith(cache), "the library was loaded from " + loaded + ", not from " + cache);
        Path folder = loaded.getParent();
        String folderName = folder.getFileName().toString();
        check(folder.getParent().equals(cache), "extracted into " + folder + ", not directly under " + cache);
        check(folderName.matches("linux-[a-z0-9_]+-[0-9a-f]{64}"),
            "folder name " + folderName + " is not <platform>-<sha256>");
        check(modeOf(cache).equals("rwx------"), cache + " is not private: " + modeOf(cache));
        check(entriesOf(cache).equals(List.of(folderName)),
            "expected one folder in " + cache + ", found " + entriesOf(cache));
        for (String name : List.of("libPGRFlyCapture.so", "libtriclops.so", "libstereo_brimlet.so")) {
            check(Files.isRegularFile(folder.resolve(name)), name + " was not extracted");
        }
        // Loaded through the descriptor of a checked private link, whose name is gone.
        check(first.mapped().startsWith(cache + "/.loading-") && first.mapped().endsWith(" (deleted)"),
            "the process maps " + first.mapped() + ", not an unlinked private link to the checked file");

        // Common to both parts: the places that cannot serve.
        String user = System.getProperty("user.name");
        Path blocked = Files.createFile(work.resolve("blocked"));
        Map<String, String> noCache = Map.of("XDG_CACHE_HOME", blocked.resolve("cache").toString());

        if (part.equals("places")) {
            // Second start: the same files, not written again.
            Object inode = Files.getAttribute(loaded, "unix:ino");
            check(grab(app, home, Map.of(), List.of()).library().equals(loaded), "the second start loaded another file");
            check(Files.getAttribute(loaded, "unix:ino").equals(inode), "the second start extracted again");

            // A damaged extraction is replaced, never loaded.
            Path triclops = folder.resolve("libtriclops.so");
            byte[] good = Files.readAllBytes(triclops);
            Files.setPosixFilePermissions(triclops, PosixFilePermissions.fromString("rw-------"));
            Files.write(triclops, new byte[] {1, 2, 3}, StandardOpenOption.TRUNCATE_EXISTING);
            check(grab(app, home, Map.of(), List.of()).library().equals(loaded), "after damage the library came from elsewhere");
            check(Arrays.equals(Files.readAllBytes(triclops), good), "the damaged file was not replaced");
            check(entriesOf(cache).equals(List.of(folderName)), "damage left " + entriesOf(cache) + " in " + cache);

            // Not the user's own private copy, though holding the right bytes: set aside, extracted afresh.
            record Tampering(String what, Runnable tamper) {}
            List<Tampering> tamperings = new ArrayList<>(List.of(
                new Tampering("a platform folder others can write", () -> chmod(folder, "rwxrwxrwx")),
                new Tampering("a library its group can write", () -> chmod(folder.resolve("libstereo_brimlet.so"), "rwxrwx---")),
                new Tampering("a regular file at the platform folder's name", () -> replaceWithFile(folder)),
                new Tampering("a link at the platform folder's name to a good copy",
                    () -> replaceWithLink(folder, work.resolve("copy-of-folder")))));
            if (isRoot()) {
                tamperings.add(new Tampering("a platform folder of another user", () -> chown(folder, OTHER)));
                tamperings.add(new Tampering("a library of another user", () -> chown(folder.resolve("libtriclops.so"), OTHER)));
            } else {
                System.out.println("skipped: files of another user (not root: cannot give files away)");
            }
            for (Tampering tampering : tamperings) {
                // Only a folder extracted afresh lacks it (inode numbers come back).
                Path planted = folder.resolve("planted");
                Files.deleteIfExists(planted);
                Files.createFile(planted);
                tampering.tamper().run();
                Loaded after = grab(app, home, Map.of(), List.of());
                check(after.library().equals(loaded), tampering.what() + ": loaded " + after.library());
                check(Files.isDirectory(folder, LinkOption.NOFOLLOW_LINKS) && ownedByMe(folder)
                    && modeOf(folder).equals("rwx------"), tampering.what() + ": not replaced by a private folder");
                check(!Files.exists(planted), tampering.what() + ": the folder was kept");
                check(ownedByMe(folder.resolve("libtriclops.so")) && modeOf(loaded).equals("r-x------"),
                    tampering.what() + ": the new copy is not the user's, read-only");
                check(entriesOf(cache).equals(List.of(folderName)), tampering.what() + ": left " + entriesOf(cache));
            }

            // Leftovers of killed starts go with the next start.
            for (String leftover : List.of(".extracting-1", ".damaged-2", ".loading-3")) {
                Files.createDirectories(cache.resolve(leftover)).resolve("libtriclops.so").toFile().createNewFile();
            }
            grab(app, home, Map.of(), List.of());
            check(entriesOf(cache).equals(List.of(folderName)), "killed starts' leftovers stayed: " + entriesOf(cache));

        }

        if (part.equals("locks")) {
            // ... but not while another start holds the lock: it may be extracting.
            Path held = Files.createDirectories(cache.resolve(".extracting-held"));
            try (FileChannel lockFile = FileChannel.open(cache.resolve(".lock"), StandardOpenOption.WRITE)) {
                FileLock lock = lockFile.lock();
                // Held past the loader's wait (a stuck start, or one of another user): the next place serves...
                Path heldTmp = Files.createDirectories(work.resolve("held-tmp"));
                Path elsewhere = grab(app, home, Map.of(), List.of("-Djava.io.tmpdir=" + heldTmp)).library();
                check(elsewhere.startsWith(heldTmp.resolve("stereo_brimlet-" + System.getProperty("user.name"))),
                    "with the cache's lock held, the library came from " + elsewhere);
                check(Files.isDirectory(held), "a start removed " + held + " while another held the lock");
                // ... and when none does, the error says the lock was held.
                String noPlace = fail(app, home, Map.of(), List.of("-Djava.io.tmpdir=" + heldTmp.resolve("missing/tmp")));
                check(noPlace.contains(cache + ": ") && noPlace.contains("lock " + cache.resolve(".lock") + " stayed taken"),
                    "the error does not say the cache's lock was held:\n" + noPlace);

                // Released well within the loader's wait (5 s from when the start first tries): it waits, then the
                // cache serves.
                Path waiting = work.resolve("waiting.txt");
                Process process = start(app, home, Map.of(), List.of("-Djava.io.tmpdir=" + heldTmp), waiting);
                boolean ended = process.waitFor(3, TimeUnit.SECONDS);
                check(!ended, "a start went on while another held the lock:\n" + Files.readString(waiting));
                check(Files.isDirectory(held), "a start removed " + held + " while another held the lock");
                lock.release();
                check(process.waitFor(120, TimeUnit.SECONDS) && process.exitValue() == 0
                    && Files.readString(waiting).contains(expectedFrame), "the waiting start failed:\n"
                    + Files.readString(waiting));
            }
            check(!Files.exists(held), "the leftover stayed after the lock was released");

            // The cache folder: XDG_CACHE_HOME first, then HOME, then user.home.
            Path xdg = work.resolve("xdg");
            check(grab(app, home, Map.of("XDG_CACHE_HOME", xdg.toString()), List.of()).library()
                .startsWith(xdg.resolve("stereo_brimlet")), "XDG_CACHE_HOME was not followed");
            Path userHome = work.resolve("user-home");
            check(grab(app, null, Map.of(), List.of("-Duser.home=" + userHome)).library()
                .startsWith(userHome.resolve(".cache/stereo_brimlet")), "with no HOME, user.home was not followed");
            check(grab(app, home, Map.of(), List.of("-Duser.home=" + userHome)).library().startsWith(cache),
                "HOME did not come before user.home");

            // Four JVMs starting at once on an empty cache.
            Path crowdHome = Files.createDirectories(work.resolve("crowd"));
            List<Process> crowd = new ArrayList<>();
            for (int i = 0; i < 4; i++) {
                crowd.add(start(app, crowdHome, Map.of(), List.of(), work.resolve("crowd-" + i + ".txt")));
            }
            for (int i = 0; i < crowd.size(); i++) {
                Path out = work.resolve("crowd-" + i + ".txt");
                check(crowd.get(i).waitFor(120, TimeUnit.SECONDS) && crowd.get(i).exitValue() == 0,
                    "JVM " + i + " of four starting at once failed:\n" + Files.readString(out));
                check(Files.readString(out).contains(expectedFrame), "JVM " + i + " of four: " + Files.readString(out));
            }
            Path crowdCache = crowdHome.resolve(".cache/stereo_brimlet");
            check(entriesOf(crowdCache).equals(List.of(folderName)),
                "four JVMs at once left " + entriesOf(crowdCache) + " in " + crowdCache);

            // Another version of the jar (one library differs) gets a folder of its own.
            Path other = Files.createDirectories(work.resolve("other"));
            alteredCopy(app.resolve("stereo-brimlet.jar"), other.resolve("stereo-brimlet.jar"));
            Files.copy(app.resolve("App.class"), other.resolve("App.class"));
            Path otherLoaded = grab(other, home, Map.of(), List.of()).library();
            check(otherLoaded.startsWith(cache) && !otherLoaded.getParent().equals(folder),
                "the altered jar loaded " + otherLoaded + ", sharing " + folder);
            check(grab(app, home, Map.of(), List.of()).library().equals(loaded),
                "the first jar's files changed after the second jar ran");

        }

        if (part.equals("errors")) {
            // A cache folder that is a link elsewhere is refused; the temporary folder serves instead.
            Path trapHome = work.resolve("trap");
            Files.createDirectories(trapHome.resolve(".cache"));
            Path elsewhere = Files.createDirectories(work.resolve("elsewhere"));
            Files.createSymbolicLink(trapHome.resolve(".cache/stereo_brimlet"), elsewhere);
            Path tmp = Files.createDirectories(work.resolve("tmp"));
            Path trapped = grab(app, trapHome, Map.of(), List.of("-Djava.io.tmpdir=" + tmp)).library();
            check(trapped.startsWith(tmp.resolve("stereo_brimlet-" + user)),
                "with ~/.cache/stereo_brimlet a link, the library came from " + trapped);
            check(entriesOf(elsewhere).isEmpty(), "files were written through the link: " + entriesOf(elsewhere));

            // A cache that cannot be made (a file where a folder must be) gives the temporary folder.
            Path tmpOnly = Files.createDirectories(work.resolve("tmp-only"));
            check(grab(app, home, noCache, List.of("-Djava.io.tmpdir=" + tmpOnly)).library()
                .startsWith(tmpOnly.resolve("stereo_brimlet-" + user)), "an unusable cache gave no temporary-folder copy");

            // When every place fails, the error says for each why.
            Path noTmp = blocked.resolve("tmp");
            String failed = fail(app, home, noCache, List.of("-Djava.io.tmpdir=" + noTmp));
            for (String place : List.of(blocked.resolve("cache/stereo_brimlet").toString(),
                    noTmp.resolve("stereo_brimlet-" + user).toString(),
                    "a fresh folder " + noTmp.resolve("stereo_brimlet-" + user + "-") + "*")) {
                check(failed.contains(place + ": "), "the error does not say why " + place + " failed:\n" + failed);
            }

        }

        if (part.equals("users")) {
            if (isRoot()) {
                // The temporary folder's name held by another user: a fresh private folder, removed after.
                Path shared = Files.createDirectories(work.resolve("shared-tmp"));
                Path taken = Files.createDirectories(shared.resolve("stereo_brimlet-" + user));
                chown(taken, OTHER);
                Path fresh = grab(app, home, noCache, List.of("-Djava.io.tmpdir=" + shared)).library();
                check(fresh.getParent().getParent().getFileName().toString().startsWith("stereo_brimlet-" + user + "-")
                    && fresh.startsWith(shared), "with the temporary folder's name taken, loaded " + fresh);
                check(entriesOf(shared).equals(List.of(taken.getFileName().toString())),
                    "the fresh folder was not removed: " + entriesOf(shared));

                // ... and what killed starts left there goes with the next such start: only the user's own
                // folders of that naming, and none a live start holds.
                Path linkedTarget = Files.createDirectories(work.resolve("linked-target"));
                Files.createFile(linkedTarget.resolve("kept"));
                List<FileChannel> holding = new ArrayList<>();
                record Leftover(String what, String suffix, Plant plant, boolean stays) {}
                List<Leftover> leftovers = List.of(
                    new Leftover("left by a start killed after taking its lock", "1001",
                        path -> freshLeftover(path, "rw-------"), false),
                    new Leftover("left by a start killed before making its lock", "1002",
                        path -> freshLeftover(path, null), false),
                    new Leftover("left by an older loader (its lock readable by all)", "1003",
                        path -> freshLeftover(path, "rw-r--r--"), false),
                    new Leftover("of a live start (its lock held)", "2001", path -> {
                        FileChannel channel = FileChannel.open(freshLeftover(path, "rw-------").resolve(".lock"),
                            StandardOpenOption.WRITE);
                        holding.add(channel);
                        channel.lock();
                    }, true),
                    new Leftover("of another user's", "3001", path -> chown(freshLeftover(path, "rw-------"), OTHER), true),
                    new Leftover("named otherwise", "notes", path -> freshLeftover(path, "rw-------"), true),
                    new Leftover("that is a link to a folder", "4001", path -> Files.createSymbolicLink(path, linkedTarget),
                        true));
                String freshPrefix = "stereo_brimlet-" + user + "-";
                List<String> staying = new ArrayList<>(List.of(taken.getFileName().toString()));
                for (Leftover leftover : leftovers) {
                    leftover.plant().at(shared.resolve(freshPrefix + leftover.suffix()));
                    if (leftover.stays()) {
                        staying.add(freshPrefix + leftover.suffix());
                    }
                }
                try {
                    Path cleaner = grab(app, home, noCache, List.of("-Djava.io.tmpdir=" + shared)).library();
                    check(cleaner.getParent().getParent().getFileName().toString().startsWith(freshPrefix),
                        "with leftovers beside it, loaded " + cleaner);
                } finally {
                    for (FileChannel channel : holding) {
                        channel.close();
                    }
                }
                for (Leftover leftover : leftovers) {
                    check(Files.exists(shared.resolve(freshPrefix + leftover.suffix()), LinkOption.NOFOLLOW_LINKS)
                        == leftover.stays(), "a fresh folder " + leftover.what() + (leftover.stays() ? " was removed"
                        : " stayed"));
                }
                check(entriesOf(shared).equals(staying.stream().sorted().toList()),
                    "expected " + staying + " in " + shared + ", found " + entriesOf(shared));
                check(Files.exists(linkedTarget.resolve("kept")), "a start removed files through a link");

                // A full cache (a 1 MB file system in a mount namespace of the start's own, filled to the last
                // byte first, whatever the libraries weigh): the temporary folder serves.  A sanitizer runtime the
                // JVMs preload stays out of mount and the filling, which end (and leak).
                Path fullHome = Files.createDirectories(work.resolve("full-home"));
                Path fullCache = Files.createDirectories(fullHome.resolve(".cache"));
                Path fullTmp = Files.createDirectories(work.resolve("full-tmp"));
                List<String> inFullCache = List.of("unshare", "--mount", "--propagation", "private", "sh", "-c",
                    "env -u LD_PRELOAD mount -t tmpfs -o size=1m tmpfs \"$0\" && "
                    + "{ env -u LD_PRELOAD head -c 2M /dev/zero >\"$0/filling\" 2>/dev/null; "
                    + "test \"$(env -u LD_PRELOAD df --output=avail \"$0\" | tail -n 1)\" -eq 0; } && exec \"$@\"",
                    fullCache.toString());
                List<String> probeCommand = new ArrayList<>(inFullCache);
                probeCommand.addAll(List.of("env", "-u", "LD_PRELOAD", "true"));
                Process probe = new ProcessBuilder(probeCommand).redirectErrorStream(true).start();
                String probeOut = new String(probe.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
                if (probe.waitFor() == 0) {
                    String out = run(app, command(inFullCache, List.of("-Djava.io.tmpdir=" + fullTmp)),
                        environment(fullHome, Map.of()), expectedFrame);
                    check(Path.of(lineAfter(out, "library ")).startsWith(fullTmp.resolve("stereo_brimlet-" + user)),
                        "a full cache gave no temporary-folder copy:\n" + out);
                } else {
                    System.out.println("skipped: a full cache (no tmpfs can be mounted here: " + probeOut.strip() + ")");
                }

                // A cache folder of another user's is never used.
                Path foreignHome = work.resolve("foreign");
                Path foreignCache = Files.createDirectories(foreignHome.resolve(".cache/stereo_brimlet"));
                chown(foreignCache, OTHER);
                Path foreignTmp = Files.createDirectories(work.resolve("foreign-tmp"));
                check(grab(app, foreignHome, Map.of(), List.of("-Djava.io.tmpdir=" + foreignTmp)).library()
                    .startsWith(foreignTmp), "a cache folder of another user's was used");

                // A cache folder others can write to is set aside, not tightened and used: nothing they put in it stays.
                for (String lax : List.of("rwxrwxrwx", "rwxrwx---")) {
                    Path laxHome = work.resolve("lax-" + lax);
                    Path laxCache = Files.createDirectories(laxHome.resolve(".cache/stereo_brimlet"));
                    Path planted = Files.createFile(laxCache.resolve("planted"));
                    chown(planted, OTHER);
                    chmod(laxCache, lax);
                    Path laxLoaded = grab(app, laxHome, Map.of(),
                        List.of("-Djava.io.tmpdir=" + Files.createDirectories(laxHome.resolve("tmp")))).library();
                    check(laxLoaded.startsWith(laxCache), "a cache folder of mode " + lax + ": loaded " + laxLoaded);
                    check(modeOf(laxCache).equals("rwx------") && !Files.exists(planted, LinkOption.NOFOLLOW_LINKS),
                        "a cache folder of mode " + lax + " was kept: now " + modeOf(laxCache) + ", " + entriesOf(laxCache));
                    check(entriesOf(laxHome.resolve(".cache")).equals(List.of("stereo_brimlet")),
                        "a cache folder of mode " + lax + " left " + entriesOf(laxHome.resolve(".cache")));
                }

            } else {
                System.out.println("skipped: another user's folders and starts (not root: setpriv cannot switch user)");
            }
        }

        if (part.equals("others")) {
            if (isRoot()) {
                // Whatever another user left at the cache's .lock while it could (the folder is private again):
                // the start neither blocks on it nor waits for it; it sets it aside, and the cache serves.
                Path lockTarget = Files.createFile(work.resolve("lock-target"));
                record AtLock(String what, Plant plant, boolean held) {}
                List<AtLock> atLocks = List.of(
                    new AtLock("a FIFO of another user's", lock -> chown(mkfifo(lock), OTHER), false),
                    new AtLock("a FIFO of the user's", lock -> mkfifo(lock), false),
                    new AtLock("a file of another user's, kept locked", lock -> chown(Files.createFile(lock), OTHER), true),
                    new AtLock("a file others can open, kept locked by one", lock -> chmod(Files.createFile(lock),
                        "rw-r--r--"), true),
                    new AtLock("a link to a file kept locked", lock -> Files.createSymbolicLink(lock, lockTarget), true));
                for (int i = 0; i < atLocks.size(); i++) {
                    AtLock atLock = atLocks.get(i);
                    Path lockHome = work.resolve("lock-" + i);
                    Path lockCache = Files.createDirectories(lockHome.resolve(".cache/stereo_brimlet"));
                    chmod(lockCache, "rwx------");
                    Path lock = lockCache.resolve(".lock");
                    atLock.plant().at(lock);
                    // A held file stays open, so its inode number is no new file's; a FIFO's or link's may be.
                    Object planted = Files.isRegularFile(lock, LinkOption.NOFOLLOW_LINKS)
                        ? Files.getAttribute(lock, "unix:ino", LinkOption.NOFOLLOW_LINKS) : null;
                    // Held through a link: the file it leads to. A FIFO stays unopened: with a reader there, a
                    // writer's open would not block.
                    try (FileChannel holder = atLock.held() ? FileChannel.open(lock, StandardOpenOption.WRITE) : null) {
                        if (holder != null) {
                            holder.lock();
                        }
                        Path lockLoaded = grab(app, lockHome, Map.of(),
                            List.of("-Djava.io.tmpdir=" + Files.createDirectories(lockHome.resolve("tmp")))).library();
                        check(lockLoaded.startsWith(lockCache), atLock.what() + " at .lock: loaded " + lockLoaded);
                        check(Files.isRegularFile(lock, LinkOption.NOFOLLOW_LINKS) && ownedByMe(lock)
                            && modeOf(lock).equals("rw-------")
                            && !Files.getAttribute(lock, "unix:ino", LinkOption.NOFOLLOW_LINKS).equals(planted),
                            atLock.what() + " at .lock was kept, or no private lock file replaced it");
                    }
                }
                check(Files.isRegularFile(lockTarget), "a start removed the file a link at .lock led to");

                // $HOME/.cache a link into a folder of root's: followed only when the link is the user's own too.
                record CacheLink(String whose, int owner, boolean followed) {}
                for (CacheLink row : List.of(new CacheLink("another user's", OTHER, false),
                        new CacheLink("the user's own", 0, true))) {
                    Path linkHome = Files.createDirectories(work.resolve("link-home-" + row.owner()));
                    Path rootsFolder = Files.createDirectories(work.resolve("roots-folder-" + row.owner()));
                    chown(Files.createSymbolicLink(linkHome.resolve(".cache"), rootsFolder), row.owner());
                    Path linkTmp = Files.createDirectories(work.resolve("link-tmp-" + row.owner()));
                    Path linkLoaded = grab(app, linkHome, Map.of(), List.of("-Djava.io.tmpdir=" + linkTmp)).library();
                    Path expected = row.followed() ? rootsFolder.resolve("stereo_brimlet") : linkTmp;
                    check(linkLoaded.startsWith(expected),
                        "$HOME/.cache a link of " + row.whose() + ": loaded " + linkLoaded + ", not from " + expected);
                    check(row.followed() || entriesOf(rootsFolder).isEmpty(),
                        "through a link of " + row.whose() + " a start wrote " + entriesOf(rootsFolder));
                }

                // Played by another user: a cache it cannot write (root's), a temporary
                // folder shared with root like /tmp; all where it can reach them.
                Path reach = reachable();
                Path rootsHome = shared(reach.resolve("roots-home"));
                Path sharedTmp = sticky(Files.createDirectories(reach.resolve("sticky-tmp")));
                String out = run(copyOfApp(app, reach.resolve("app")), command(AS_OTHER, List.of("-Djava.io.tmpdir="
                    + sharedTmp, "-XX:-UsePerfData")), environment(rootsHome, Map.of()), expectedFrame);
                Path otherLibrary = Path.of(lineAfter(out, "library "));
                check(otherLibrary.startsWith(sharedTmp) && uidOf(otherLibrary) == OTHER,
                    "as another user with root's home, loaded " + otherLibrary);
                check(!Files.exists(rootsHome.resolve(".cache")), "another user wrote into root's home");
                // ... and root, after it, does not take that user's folder for its own.
                Path mine = grab(app, rootsHome, Map.of("XDG_CACHE_HOME", blocked.resolve("x").toString()),
                    List.of("-Djava.io.tmpdir=" + sharedTmp)).library();
                check(uidOf(mine) == 0 && !mine.startsWith(otherLibrary.getParent().getParent()),
                    "root loaded " + mine + " after another user's start");
            } else {
                System.out.println("skipped: another user's folders and starts (not root: setpriv cannot switch user)");
            }

        }

        if (part.equals("planted")) {
            Path reach = reachable();
            plantedLibraries(reach, sticky(Files.createDirectories(reach.resolve("start"))), app, home, cache,
                installed, work.resolve("planted-ran"), compiler);
            deepTree(roomForADeepTree(reach), app, compiler);
        }

        if (part.equals("errors")) {
            // An installed library (on java.library.path) wins, and nothing is extracted.
            Path cleanHome = work.resolve("installed");
            Loaded fromInstalled = grab(app, cleanHome, Map.of(), List.of("-Djava.library.path=" + installed));
            check(fromInstalled.library().getParent().equals(installed.toRealPath()),
                "with an installed library the JVM loaded " + fromInstalled.library());
            check(!Files.exists(cleanHome.resolve(".cache")), "the jar extracted although a library was installed");

        }

        if (failures > 0) {
            System.out.println(failures + " check(s) failed");
            System.exit(1);
        }
        System.out.println("the jar alone loads its own library: all checks of " + part + " passed");
    }

    /** Runs App with the given home folder (null: no HOME) and returns where its library came from. */
    private static Loaded grab(Path folder, Path home, Map<String, String> env, List<String> options)
            throws Exception {
        if (home != null) {
            Files.createDirectories(home);
        }
        for (String option : options) {
            if (option.startsWith("-Duser.home=")) {
                Files.createDirectories(Path.of(option.substring("-Duser.home=".length())));
            }
        }
        String out = run(folder, command(List.of(), options), environment(home, env), expectedFrame);
        return new Loaded(Path.of(lineAfter(out, "library ")), lineAfter(out, "mapped "), out);
    }

    /** Runs App expecting it to fail, and returns what it printed. */
    private static String fail(Path folder, Path home, Map<String, String> env, List<String> options)
            throws Exception {
        List<String> command = command(List.of(), options);
        Ended ended = execute(folder, command, environment(home, env));
        check(ended.status() != 0 && ended.out().contains("UnsatisfiedLinkError"), "App did not fail:\n" + ended.out());
        return ended.out();
    }

    /** The rest of the line that begins with prefix. */
    private static String lineAfter(String out, String prefix) {
        int at = out.indexOf("\n" + prefix);
        if (!out.startsWith(prefix) && at < 0) {
            throw new AssertionError("App printed no line " + prefix + "...:\n" + out);
        }
        // The line alone: a sanitizer runtime may print its summary after it.
        String rest = out.substring(out.startsWith(prefix) ? prefix.length() : at + 1 + prefix.length());
        int end = rest.indexOf('\n');
        return (end < 0 ? rest : rest.substring(0, end)).strip();
    }

    private static List<String> command(List<String> prefix, List<String> options) {
        List<String> command = new ArrayList<>(prefix);
        command.addAll(List.of(java.toString(), "-Xcheck:jni"));
        command.addAll(options);
        command.addAll(List.of("-cp", "stereo-brimlet.jar:.", "App"));
        return command;
    }

    /** HOME (and user.home, unless given) is home; no XDG_CACHE_HOME unless env sets it. */
    private static Map<String, String> environment(Path home, Map<String, String> env) {
        Map<String, String> environment = new HashMap<>(env);
        environment.put("HOME", home == null ? null : home.toString());
        environment.putIfAbsent("XDG_CACHE_HOME", null);
        return environment;
    }

    private static ProcessBuilder builder(Path folder, List<String> command, Map<String, String> env) {
        List<String> full = new ArrayList<>(command);
        if (env.get("HOME") != null && full.stream().noneMatch(option -> option.startsWith("-Duser.home="))) {
            full.add(full.indexOf("-Xcheck:jni") + 1, "-Duser.home=" + env.get("HOME"));
        }
        ProcessBuilder builder = new ProcessBuilder(full).directory(folder.toFile()).redirectErrorStream(true);
        for (Map.Entry<String, String> variable : env.entrySet()) {
            if (variable.getValue() == null) {
                builder.environment().remove(variable.getKey());
            } else {
                builder.environment().put(variable.getKey(), variable.getValue());
            }
        }
        return builder;
    }

    private static Process start(Path folder, Path home, Map<String, String> env, List<String> options, Path output)
            throws IOException {
        return builder(folder, command(List.of(), options), environment(home, env)).redirectOutput(output.toFile())
            .start();
    }

    private static String run(Path folder, List<String> command, Map<String, String> env, String expected)
            throws Exception {
        Ended ended = execute(folder, command, env);
        String out = ended.out();
        if (ended.status() != 0 || !out.contains(expected) || out.contains("WARNING in native method")
            || out.contains("FATAL ERROR in native method") || out.contains("A fatal error has been detected")) {
            throw new AssertionError(String.join(" ", command) + " failed (" + ended.status() + "):\n" + out);
        }
        return out;
    }

    /** How a child ended: its exit status and what it printed. */
    private record Ended(int status, String out) {}

    /** Runs command to its end, which must come within HANG_SECONDS: a start that takes longer hangs. */
    private static Ended execute(Path folder, List<String> command, Map<String, String> env) throws Exception {
        Path output = Files.createTempFile(scratch, "out-", ".txt");
        try {
            Process process = builder(folder, command, env).redirectOutput(output.toFile()).start();
            if (!process.waitFor(HANG_SECONDS, TimeUnit.SECONDS)) {
                process.destroyForcibly().waitFor();
                throw new AssertionError(String.join(" ", command) + " hung (not ended after " + HANG_SECONDS
                    + " s):\n" + Files.readString(output));
            }
            return new Ended(process.exitValue(), Files.readString(output));
        } finally {
            Files.deleteIfExists(output);
        }
    }

    /** A copy of the jar whose libtriclops.so has one byte more (it still loads). */
    private static void alteredCopy(Path from, Path to) throws IOException {
        try (ZipInputStream in = new ZipInputStream(Files.newInputStream(from));
             ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(to))) {
            for (ZipEntry entry = in.getNextEntry(); entry != null; entry = in.getNextEntry()) {
                byte[] bytes = in.readAllBytes();
                out.putNextEntry(new ZipEntry(entry.getName()));
                out.write(bytes);
                if (entry.getName().endsWith("/libtriclops.so")) {
                    out.write(0);
                }
                out.closeEntry();
            }
        }
    }

    private static boolean isRoot() throws IOException {
        return myUid() == 0;
    }

    /**
     * The user this check makes files as: the file-system uid of /proc/self/status. Not the owner of
     * /proc/self, which is a link of root's whoever looks.
     */
    private static int myUid() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("Uid:")) {
                String[] ids = line.substring("Uid:".length()).strip().split("\\s+");
                return Integer.parseInt(ids[ids.length - 1]);
            }
        }
        throw new IOException("/proc/self/status shows no Uid");
    }

    private static int uidOf(Path path) throws IOException {
        return (Integer) Files.getAttribute(path, "unix:uid", LinkOption.NOFOLLOW_LINKS);
    }

    private static boolean ownedByMe(Path path) throws IOException {
        return uidOf(path) == myUid();
    }

    private static String modeOf(Path path) throws IOException {
        return PosixFilePermissions.toString(Files.getPosixFilePermissions(path, LinkOption.NOFOLLOW_LINKS));
    }

    private static Path chmod(Path path, String mode) {
        try {
            return Files.setPosixFilePermissions(path, PosixFilePermissions.fromString(mode));
        } catch (IOException e) {
            throw new AssertionError(e);
        }
    }

    private static Path chown(Path path, int uid) {
        try {
            Files.setAttribute(path, "unix:uid", uid, LinkOption.NOFOLLOW_LINKS);
            return Files.setAttribute(path, "unix:gid", uid, LinkOption.NOFOLLOW_LINKS);
        } catch (IOException e) {
            throw new AssertionError(e);
        }
    }

    /** Puts something at a path, for a case of a table. */
    private interface Plant {
        void at(Path path) throws Exception;
    }

    private static Path mkfifo(Path path) throws Exception {
        ProcessBuilder builder = new ProcessBuilder("mkfifo", path.toString()).inheritIO();
        // A sanitizer runtime the JVMs preload stays out of it (its leak check would fail it).
        builder.environment().remove("LD_PRELOAD");
        Process process = builder.start();
        if (process.waitFor() != 0) {
            throw new AssertionError("mkfifo " + path + " failed");
        }
        return path;
    }

    /** Runs the rest of a command as the other user. */
    private static final List<String> AS_OTHER =
        List.of("setpriv", "--reuid=" + OTHER, "--regid=" + OTHER, "--clear-groups", "--");

    /**
     * A folder made for this run that the other user can reach wherever the build is (a clone under a private
     * folder such as /root, say): in java.io.tmpdir, readable by all, removed when the check ends.
     */
    private static Path reachable() throws IOException {
        if (reachable == null) {
            reachable = madeForTheRun(Path.of(System.getProperty("java.io.tmpdir")));
        }
        return reachable;
    }

    /**
     * Where a tree 100,000 folders deep goes: a folder like reachable's in /dev/shm when that is the usual
     * memory folder shared like /tmp and has room (there the tree is made and removed in seconds, on a disk
     * of a busy machine in minutes), else reach.
     */
    private static Path roomForADeepTree(Path reach) throws IOException {
        Path memory = Path.of("/dev/shm");
        if (Files.isDirectory(memory, LinkOption.NOFOLLOW_LINKS)
            && ((Integer) Files.getAttribute(memory, "unix:mode") & 07777) == 01777
            && Files.getFileStore(memory).getUsableSpace() >= 256L << 20) {
            return madeForTheRun(memory);
        }
        return reach;
    }

    /** A fresh folder in base, readable by all, removed when the check ends. */
    private static Path madeForTheRun(Path base) throws IOException {
        Path made = chmod(Files.createTempDirectory(base, "jar-alone-"), "rwxr-xr-x");
        Runtime.getRuntime().addShutdownHook(new Thread(() -> {
            try {
                tool(List.of("rm", "-rf", "--", made.toString()));
            } catch (Exception e) {
                System.out.println("could not remove " + made + ": " + e);
            }
        }));
        return made;
    }

    /** A folder anyone may read and enter. */
    private static Path shared(Path folder) throws IOException {
        return chmod(Files.createDirectories(folder), "rwxr-xr-x");
    }

    /** A folder anyone may write, sticky like /tmp. */
    private static Path sticky(Path folder) throws IOException {
        chmod(folder, "rwxrwxrwx");
        return Files.setAttribute(folder, "unix:mode", 01777);
    }

    /** What App's start needs (the jar, the class) copied into folder, readable by all. */
    private static Path copyOfApp(Path app, Path folder) throws IOException {
        if (!Files.isDirectory(folder)) {
            shared(folder);
        }
        for (String name : List.of("stereo-brimlet.jar", "App.class")) {
            chmod(Files.copy(app.resolve(name), folder.resolve(name)), "rw-r--r--");
        }
        return folder;
    }

    /** Runs a tool to its end, from /, out of a sanitizer runtime's reach (its leak check would fail it); must succeed. */
    private static void tool(List<String> command) throws Exception {
        ProcessBuilder builder = new ProcessBuilder(command).directory(new java.io.File("/")).redirectErrorStream(true);
        builder.environment().remove("LD_PRELOAD");
        Process process = builder.start();
        String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (process.waitFor() != 0) {
            throw new AssertionError(String.join(" ", command) + " failed:\n" + out);
        }
    }

    private static List<String> concat(List<String> first, List<String> then) {
        List<String> all = new ArrayList<>(first);
        all.addAll(then);
        return all;
    }

    /** Compiles C source text into source's folder with the system C compiler; returns the output, readable by all. */
    private static Path compile(String compiler, Path source, String text, String... options) throws Exception {
        chmod(Files.writeString(source, text), "rw-r--r--");
        Path output = source.resolveSibling(source.getFileName().toString().replace(".c", ".out"));
        tool(concat(concat(List.of(compiler), List.of(options)), List.of("-o", output.toString(), source.toString())));
        return chmod(output, "rwxr-xr-x");
    }

    /** The line by which the installed library names its build ("stereo_brimlet identity: variant ..."). */
    private static String identityLine(Path installed) throws IOException {
        String bytes = new String(Files.readAllBytes(installed.resolve("libstereo_brimlet.so")),
            StandardCharsets.ISO_8859_1);
        int at = bytes.indexOf("stereo_brimlet identity: ");
        String line = at < 0 ? "" : bytes.substring(at, bytes.indexOf('\0', at));
        if (!line.matches("stereo_brimlet identity: [A-Za-z0-9 ,.x_-]+")) {
            throw new AssertionError("the installed library names no build readably: " + line);
        }
        return line;
    }

    /**
     * A library another user planted where only a search of the start folder finds it: in the start folder (an
     * empty entry of LD_LIBRARY_PATH, "." in java.library.path) or in a folder of a relative entry; and, as
     * root, in an absolute folder others can write. It claims this jar's build, and its constructor writes
     * marker. Every start uses the jar's copy; the marker is never written; a relative entry is not even
     * looked at, and the passed-over one is said to be another user's.
     */
    private static void plantedLibraries(Path reach, Path start, Path app, Path home, Path cache, Path installed,
            Path marker, String compiler) throws Exception {
        boolean root = isRoot();
        Path planted = compile(compiler, reach.resolve("planted.c"), """
            #include <fcntl.h>
            #include <unistd.h>
            /* Read by the loader as the build this library claims to be. */
            __attribute__((used)) static const char identity[] = "IDENTITY";
            __attribute__((constructor)) static void planted(void) {
                int fd = open("MARKER", O_WRONLY | O_CREAT | O_APPEND, 0644);
                if (fd >= 0) {
                    if (write(fd, "ran\\n", 4) != 4) {
                        /* The marker's existence says it all. */
                    }
                    close(fd);
                }
            }
            """.replace("IDENTITY", identityLine(installed)).replace("MARKER", marker.toString()), "-shared", "-fPIC");
        // Root's program in a folder shared like /tmp, started there.
        copyOfApp(app, start);
        record Planting(String where, String folder, Map<String, String> env, List<String> options) {}
        List<Planting> plantings = new ArrayList<>(List.of(
            new Planting("the start folder, LD_LIBRARY_PATH with an empty entry", "",
                Map.of("LD_LIBRARY_PATH", ":/opt/none"), List.of()),
            new Planting("the start folder, java.library.path .", "", Map.of(), List.of("-Djava.library.path=.")),
            new Planting("the folder of a relative entry of LD_LIBRARY_PATH", "lib", Map.of("LD_LIBRARY_PATH", "lib"),
                List.of()),
            new Planting("the folder of a relative entry of java.library.path", "lib", Map.of(),
                List.of("-Djava.library.path=lib:/opt/none"))));
        if (root) {
            Path open = sticky(Files.createDirectories(reach.resolve("open-lib")));
            plantings.add(new Planting("an absolute folder others can write", open.toString(), Map.of(),
                List.of("-Djava.library.path=" + open)));
        } else {
            System.out.println("skipped: a library of another user's in an absolute folder (not root: cannot be one)");
        }
        for (Planting planting : plantings) {
            Path library = start.resolve(planting.folder()).resolve("libstereo_brimlet.so");
            tool(concat(root ? AS_OTHER : List.of(), List.of("sh", "-c", "mkdir -p \"${1%/*}\" && cp \"$0\" \"$1\"",
                planted.toString(), library.toString())));
            Files.deleteIfExists(marker);
            Loaded loaded = grab(start, home, planting.env(), planting.options());
            String where = "a library planted in " + planting.where();
            check(loaded.library().startsWith(cache), where + ": loaded " + loaded.library());
            check(!Files.exists(marker), where + " ran");
            if (Path.of(planting.folder()).isAbsolute()) {
                check(loaded.out().contains(library + " belongs to user " + OTHER), where + ": not said why it was "
                    + "passed over:\n" + loaded.out());
            } else {
                check(!loaded.out().contains("stereo_brimlet: the installed"), where + ": looked at:\n" + loaded.out());
            }
            Files.delete(library);
        }
    }

    /**
     * A tree 100,000 folders deep that another user planted in a cache folder others could write, beside an
     * older extraction of the user's: the start sets the folder aside, makes it private, removes what is the
     * user's, leaves the tree and says so, and the cache serves.
     */
    private static void deepTree(Path reach, Path app, String compiler) throws Exception {
        Path deepHome = shared(reach.resolve("deep-home"));
        Path caches = shared(deepHome.resolve(".cache"));
        Path deepCache = chmod(Files.createDirectories(caches.resolve("stereo_brimlet")), "rwxrwxrwx");
        Files.createFile(Files.createDirectories(deepCache.resolve("linux-x86_64-old")).resolve("libtriclops.so"));
        Path maker = compile(compiler, reach.resolve("deep.c"), """
            #include <stdlib.h>
            #include <sys/stat.h>
            #include <unistd.h>
            /*
             * deep FOLDER LEVELS makes a chain of folders named d, LEVELS deep, in FOLDER; deep FOLDER removes
             * such a chain. One name at a time: no path grows long, and the removal is quick where rm's is not.
             */
            int main(int argc, char **argv) {
                if ((argc != 2 && argc != 3) || chdir(argv[1]) != 0) {
                    return 1;
                }
                if (argc == 3) {
                    for (long level = strtol(argv[2], NULL, 10); level > 0; level--) {
                        if (mkdir("d", 0755) != 0 || chdir("d") != 0) {
                            return 1;
                        }
                    }
                    return 0;
                }
                long depth = 0;
                while (chdir("d") == 0) {
                    depth++;
                }
                for (; depth > 0; depth--) {
                    if (chdir("..") != 0 || rmdir("d") != 0) {
                        return 1;
                    }
                }
                return 0;
            }
            """);
        tool(concat(isRoot() ? AS_OTHER : List.of(), List.of(maker.toString(), deepCache.toString(), "100000")));
        try {
            deepTreeStart(app, deepHome, caches, deepCache, reach);
        } finally {
            for (String name : entriesOf(caches)) {
                tool(List.of(maker.toString(), caches.resolve(name).toString()));
            }
        }
    }

    private static void deepTreeStart(Path app, Path deepHome, Path caches, Path deepCache, Path reach)
            throws Exception {
        Loaded loaded = grab(app, deepHome, Map.of(), List.of("-Djava.io.tmpdir=" + shared(reach.resolve("deep-tmp"))));
        check(loaded.library().startsWith(deepCache), "a deep tree in the cache folder: loaded " + loaded.library());
        check(Files.isDirectory(deepCache, LinkOption.NOFOLLOW_LINKS) && modeOf(deepCache).equals("rwx------"),
            "the cache folder was not made afresh, private");
        List<String> asides = entriesOf(caches).stream().filter(name -> name.startsWith("stereo_brimlet.damaged-"))
            .toList();
        check(asides.size() == 1, "expected the cache folder set aside beside it, found " + entriesOf(caches));
        for (String name : asides) {
            Path aside = caches.resolve(name);
            check(modeOf(aside).equals("rwx------"), "the set-aside " + aside + " is open to others: " + modeOf(aside));
            check(entriesOf(aside).equals(List.of("d")), "the set-aside " + aside + " holds " + entriesOf(aside)
                + ", not the planted tree alone");
            check(loaded.out().contains("left " + aside), "the start did not say it left " + aside + ":\n"
                + loaded.out());
        }
    }

    /** A fresh folder as a killed start leaves it: private, a library in it, its lock of lockMode (null: none yet). */
    private static Path freshLeftover(Path folder, String lockMode) throws IOException {
        Path platform = Files.createDirectories(folder.resolve("linux-x86_64-0"));
        Files.write(platform.resolve("libtriclops.so"), new byte[4096]);
        chmod(folder, "rwx------");
        if (lockMode != null) {
            chmod(Files.createFile(folder.resolve(".lock")), lockMode);
        }
        return folder;
    }

    /** Puts a regular file where the folder was. */
    private static void replaceWithFile(Path folder) {
        try {
            deleteTree(folder);
            Files.writeString(folder, "not a folder");
        } catch (IOException e) {
            throw new AssertionError(e);
        }
    }

    /** Moves the folder to copy and puts a link to it in its place. */
    private static void replaceWithLink(Path folder, Path copy) {
        try {
            deleteTree(copy);
            Files.move(folder, copy);
            Files.createSymbolicLink(folder, copy);
        } catch (IOException e) {
            throw new AssertionError(e);
        }
    }

    /** The entries of folder but its lock file. */
    private static List<String> entriesOf(Path folder) throws IOException {
        try (Stream<Path> entries = Files.list(folder)) {
            return entries.map(path -> path.getFileName().toString()).filter(name -> !name.equals(".lock"))
                .sorted().toList();
        }
    }

    private static void check(boolean condition, String failure) {
        if (!condition) {
            failures++;
            System.out.println("FAILED: " + failure);
        }
    }

    private static void deleteTree(Path folder) throws IOException {
        if (!Files.exists(folder, LinkOption.NOFOLLOW_LINKS)) {
            return;
        }
        try (Stream<Path> paths = Files.walk(folder)) {
            for (Path path : paths.sorted(Comparator.reverseOrder()).toList()) {
                Files.delete(path);
            }
        }
    }

    private JarAloneCheck() {}
}
