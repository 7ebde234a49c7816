package stereo;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryNotEmptyException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.SecureDirectoryStream;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributeView;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFileAttributeView;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Deque;
import java.util.HashSet;
import java.util.HexFormat;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.UUID;
import java.util.concurrent.TimeUnit;

/**
 * Loads the native library: an installed {@code stereo_brimlet} (found on
 * {@code java.library.path}) when there is one of this jar's build (its file
 * names the build: variant, size, version), otherwise the copy this jar
 * carries for the running platform under {@code native/<os>-<arch>/}, saying
 * on standard error and in {@link BrimletLibrary#notice()} why an installed
 * one was passed over; then has the library describe itself and refuses one
 * that does not match the jar ({@link BrimletLibrary}).
 *
 * <p>Only absolute folders are searched for an installed library: an empty
 * entry, {@code .} and every other relative entry (an empty one is what
 * {@code export LD_LIBRARY_PATH=/opt/x:$LD_LIBRARY_PATH} leaves when it was
 * unset) name the folder the program was started in, which may be
 * {@code /tmp}, filled by anyone. The file found is used only when it and
 * every folder and link on its way are the user's or root's and no one else
 * can write them (as for the cache below); it is opened without following
 * links, checked and its build read through that descriptor, and that
 * descriptor is what is loaded. There is no search by name afterwards: when
 * none is found, or the one found is passed over, the jar's copy serves.
 *
 * <p>The jar's copy is extracted once into a folder of the user's own, named
 * after the SHA-256 of what is extracted, so two versions of the jar never
 * share files. The first place that works serves:
 * <ol>
 *   <li>the cache: {@code $XDG_CACHE_HOME/stereo_brimlet}, else
 *       {@code $HOME/.cache/stereo_brimlet}, else
 *       {@code <user.home>/.cache/stereo_brimlet};</li>
 *   <li>{@code <java.io.tmpdir>/stereo_brimlet-<user>};</li>
 *   <li>a fresh private folder in {@code java.io.tmpdir}, removed again once
 *       the libraries are loaded.</li>
 * </ol>
 * A place serves only when it is a real folder owned by the user, reached
 * through folders that no one else can change (owned by the user or root, not
 * writable by others unless sticky like {@code /tmp}) and through no link of
 * another user's. A place's folder that others can write is set aside and made
 * afresh: what they may have put in it is never used. Inside it, a platform
 * folder or file that is not the user's own private copy (another owner,
 * writable by others, not a folder, other bytes) is set aside and extracted
 * afresh; a set-aside folder is made private at once, and set-asides and the
 * leftovers of a killed start are removed under the place's lock, which every
 * extraction holds. A removal goes at most {@link #REMOVAL_DEPTH} folders
 * deep and through {@link #REMOVAL_ENTRIES} entries; what it cannot remove
 * (a tree another user planted, say) stays, said on standard error and in
 * the error, and never stops the start. The lock file is opened so that
 * nothing standing at its name can block the open (no link followed, read and
 * write: even a FIFO opens at once) and is used only when it is the user's own
 * private regular file; a lock held longer than {@link #LOCK_WAIT_SECONDS}
 * sends the start to the next place. Fresh folders that killed starts left are
 * removed by the next start that makes one, unless a live start holds them.
 *
 * <p>Each library is loaded through a descriptor whose file has been checked
 * (owner, mode, every byte) through that same descriptor: the checked file is
 * linked into a fresh private folder, opened without following links, checked,
 * unlinked, and loaded as {@code /proc/self/fd/<n>}. With the name gone the
 * JVM cannot resolve it back to a path, so the dynamic loader maps the very
 * file that was checked, and nothing between the check and the load can swap
 * it.
 */
final class BrimletLoader {
    private static final String LIBRARY = "stereo_brimlet";
    private static final String LIBRARY_FILE = System.mapLibraryName(LIBRARY);
    /** Lists the jar's libraries of one platform, dependencies first. */
    private static final String INDEX = "libraries";
    private static final Set<PosixFilePermission> PRIVATE = PosixFilePermissions.fromString("rwx------");
    private static final Set<PosixFilePermission> READ_ONLY = PosixFilePermissions.fromString("r-x------");
    /** Names inside a place that only a start in progress may hold. */
    private static final String EXTRACTING = ".extracting-";
    private static final String DAMAGED = ".damaged-";
    private static final String LOADING = ".loading-";
    private static final String LOCK = ".lock";
    /** st_mode bits: written by group, by others; sticky; any right of group or others. */
    private static final int GROUP_WRITE = 0020;
    private static final int OTHERS_WRITE = 0002;
    private static final int STICKY = 01000;
    private static final int GROUP_OR_OTHERS = 0077;
    /** st_mode's file type: its mask, and the types of a folder, a link, a regular file. */
    private static final int TYPE = 0170000;
    private static final int FOLDER = 0040000;
    private static final int LINK = 0120000;
    private static final int REGULAR = 0100000;
    /** As the kernel does, gives up on a path through more links than this. */
    private static final int MAX_LINKS = 40;
    /**
     * How long a start waits for another's lock. Extracting takes well under a
     * second; a lock held longer is stuck (or held by someone else), and the
     * next place serves instead.
     */
    private static final long LOCK_WAIT_SECONDS = 5;
    private static final FileAttribute<Set<PosixFilePermission>> PRIVATE_FILE =
        PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------"));

    private BrimletLoader() {}

    static BrimletLibrary load() {
        // An installed library of another build would be refused once loaded,
        // and a loaded library stays: look at its file first, and pass it over
        // for the jar's own copy.
        String passedOver = "";
        Path candidate = installedLibrary();
        if (candidate != null) {
            String why;
            try (Installed installed = Installed.open(candidate)) {
                String jar = BrimletLibrary.jarIdentity();
                if (jar.equals(installed.identity())) {
                    Path loaded = installed.load();
                    sayLeftovers();
                    return BrimletLibrary.describeAndCheck(loaded, "");
                }
                why = (installed.identity() == null ? " does not say which build it is"
                    : " is " + installed.identity()) + ", not this jar's " + jar;
            } catch (IOException | RuntimeException e) {
                why = " cannot be used: " + (e.getClass() == IOException.class ? e.getMessage() : reason(e));
            }
            passedOver = "the installed " + candidate + why + ": the jar's own copy is used";
            System.err.println("stereo_brimlet: " + passedOver);
        }
        Path loaded;
        try {
            loaded = loadFromJar(platform());
        } catch (IOException | RuntimeException | UnsatisfiedLinkError e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load " + LIBRARY + ": "
                + (candidate == null ? "none installed in an absolute folder of java.library.path" : passedOver)
                + ", and the jar's own for " + platform() + " failed: " + e.getMessage() + leftoversSaid());
            error.initCause(e);
            throw error;
        }
        sayLeftovers();
        return BrimletLibrary.describeAndCheck(loaded, passedOver);
    }

    /**
     * Where System.loadLibrary would look first: the library's file name in
     * the JVM's own library folders, then in java.library.path's; only
     * absolute folders. An empty entry, "." and any other relative entry
     * name the folder the program was started in (such as /tmp), which
     * anyone may have chosen and filled: never searched. Null when no
     * absolute folder has the file.
     */
    private static Path installedLibrary() {
        for (String property : List.of("sun.boot.library.path", "java.library.path")) {
            for (String folder : System.getProperty(property, "").split(java.io.File.pathSeparator)) {
                if (!folder.startsWith("/")) {
                    continue;
                }
                Path candidate = Path.of(folder).resolve(LIBRARY_FILE);
                // Found as the JVM finds it (a link to nothing is nothing); then checked.
                if (Files.exists(candidate)) {
                    return candidate;
                }
            }
        }
        return null;
    }

    /**
     * An installed library, open: the real file a candidate name leads to,
     * reached through no folder or link that anyone but the user or root can
     * change, opened without following links and checked through that
     * descriptor (a regular file of the user's or root's that no one else can
     * write), with the build it names read from the open file.
     *
     * <p>The JVM resolves {@code /proc/self/fd/<n>} of a file that still has
     * its name back to that name before loading it; since no one but the user
     * or root can change the folders on the way, the name still holds the
     * checked file then, and the load is refused if it no longer resolves to
     * it.
     */
    private static final class Installed implements AutoCloseable {
        // A class, not a record: Gradle 4 calls a jar holding a record malformed.
        private final Path file;
        private final FileChannel channel;
        private final int descriptor;
        private final String identity;

        private Installed(Path file, FileChannel channel, int descriptor, String identity) {
            this.file = file;
            this.channel = channel;
            this.descriptor = descriptor;
            this.identity = identity;
        }

        /** The build the file names, or null when it names none. */
        String identity() {
            return identity;
        }

        static Installed open(Path candidate) throws IOException {
            int me = myUid();
            Path file = trustedFile(candidate, me);
            Set<String> before = descriptorsNaming(file);
            FileChannel channel = FileChannel.open(file, StandardOpenOption.READ, LinkOption.NOFOLLOW_LINKS);
            boolean kept = false;
            try {
                Set<String> opened = descriptorsNaming(file);
                opened.removeAll(before);
                if (opened.size() != 1) {
                    throw new IOException(opened.isEmpty() ? "no descriptor of this process shows " + file
                        + " in /proc/self/fd" : file + " was opened elsewhere in this process at the same time");
                }
                int descriptor = Integer.parseInt(opened.iterator().next());
                checkInstalled(file, Path.of("/proc/self/fd/" + descriptor), me);
                Installed installed = new Installed(file, channel, descriptor, identityOf(channel));
                kept = true;
                return installed;
            } finally {
                if (!kept) {
                    channel.close();
                }
            }
        }

        /** Loads the checked file, and returns its path. */
        Path load() throws IOException {
            String through = "/proc/self/fd/" + descriptor;
            // What the JVM will open: the name, unless it is gone (then the open file itself).
            String resolved = new java.io.File(through).getCanonicalPath();
            if (!resolved.equals(file.toString())) {
                throw new IOException(file + " changed while it was checked (now " + resolved + ")");
            }
            System.load(through);
            return file;
        }

        @Override
        public void close() {
            try {
                channel.close();
            } catch (IOException e) {
                // A read-only descriptor: nothing to lose.
            }
        }
    }

    /** Refuses an open installed library (open: its /proc/self/fd entry) others than the user or root can write. */
    private static void checkInstalled(Path file, Path open, int me) throws IOException {
        Map<String, Object> attributes = Files.readAttributes(open, "unix:uid,mode");
        int mode = (Integer) attributes.get("mode");
        int owner = (Integer) attributes.get("uid");
        if ((mode & TYPE) != REGULAR) {
            throw new IOException(file + " is not a regular file");
        }
        if (owner != me && owner != 0) {
            throw new IOException(file + " belongs to user " + owner);
        }
        if ((mode & (GROUP_WRITE | OTHERS_WRITE)) != 0) {
            throw new IOException(file + " can be written by other users (mode "
                + Integer.toOctalString(mode & 07777) + ")");
        }
        if (!fileKey(open, true).equals(fileKey(file))) {
            throw new IOException(file + " was replaced while it was opened");
        }
    }

    /**
     * The real path of file: its folder resolved by trustedFolder, and the
     * file's own name, when a link, followed only when the link is the
     * user's or root's.
     */
    private static Path trustedFile(Path file, int me) throws IOException {
        Path current = file;
        for (int links = 0; ; links++) {
            if (current.getParent() == null || current.getFileName() == null) {
                throw new IOException(file + " leads to no file");
            }
            Path real = trustedFolder(current.getParent(), me).resolve(current.getFileName());
            if ((mode(real) & TYPE) != LINK) {
                return real;
            }
            int owner = uid(real);
            if (owner != me && owner != 0) {
                throw new IOException(real + " is a link of user " + owner + ": not followed");
            }
            if (links == MAX_LINKS) {
                throw new IOException(file + " goes through more than " + MAX_LINKS + " links");
            }
            current = real.getParent().resolve(Files.readSymbolicLink(real));
        }
    }

    /** Marks the library's line that names its build (library_info.cpp). */
    private static final byte[] IDENTITY = "stereo_brimlet identity: ".getBytes(StandardCharsets.US_ASCII);
    /** The longest identity line read, marker included. */
    private static final int IDENTITY_LINE = 200;

    /**
     * The build the open library names, such as "variant A, 240 x 320,
     * version 0.1.0", or null when it names none. Read a window at a time:
     * however large the file, little is held.
     */
    static String identityOf(FileChannel library) throws IOException {
        byte[] window = new byte[1 << 20];
        int filled = 0;
        long position = 0;
        boolean end = false;
        while (!end) {
            int read = library.read(ByteBuffer.wrap(window, filled, window.length - filled), position);
            if (read < 0) {
                end = true;
            } else {
                filled += read;
                position += read;
            }
            // Every start whose whole line is in the window (or ends with the file) is looked at now.
            int last = end ? filled - IDENTITY.length : filled - IDENTITY_LINE;
            for (int at = 0; at <= last; at++) {
                if (identityAt(window, at)) {
                    int stop = at + IDENTITY.length;
                    while (stop < filled && window[stop] != 0 && stop - at < IDENTITY_LINE) {
                        stop++;
                    }
                    return new String(window, at + IDENTITY.length, stop - at - IDENTITY.length,
                        StandardCharsets.US_ASCII);
                }
            }
            int keep = Math.max(0, last + 1);
            System.arraycopy(window, keep, window, 0, filled - keep);
            filled -= keep;
        }
        return null;
    }

    private static boolean identityAt(byte[] bytes, int at) {
        for (int i = 0; i < IDENTITY.length; i++) {
            if (bytes[at + i] != IDENTITY[i]) {
                return false;
            }
        }
        return true;
    }

    /** The jar's folder name for this platform, e.g. {@code linux-x86_64}. */
    static String platform() {
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT).replace(" ", "");
        String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
        arch = switch (arch) {
            case "amd64", "x86_64" -> "x86_64";
            case "arm64", "aarch64" -> "aarch64";
            default -> arch;
        };
        return os + "-" + arch;
    }

    /** Loads the jar's libraries for platform and returns the file stereo_brimlet was loaded from. */
    private static Path loadFromJar(String platform) throws IOException {
        Map<String, byte[]> files = new LinkedHashMap<>();
        MessageDigest digest;
        try {
            digest = MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException e) {
            throw new IOException(e);
        }
        for (String name : readIndex(platform)) {
            byte[] bytes;
            try (InputStream in = resource(platform, name)) {
                bytes = in.readAllBytes();
            }
            files.put(name, bytes);
            digest.update(name.getBytes(StandardCharsets.UTF_8));
            digest.update((byte) 0);
            digest.update(bytes);
        }
        String folderName = platform + "-" + HexFormat.of().formatHex(digest.digest());

        List<String> reasons = new ArrayList<>();
        for (Place place : places()) {
            Checked checked;
            try {
                checked = place.prepare(folderName, files);
            } catch (IOException | RuntimeException | Error e) {
                // Whatever one place throws (a folder too deep to walk was once a
                // StackOverflowError), the next is tried and the error says why.
                place.discard();
                reasons.add(place.describe() + ": " + reason(e));
                continue;
            }
            try {
                // Dependencies first: the JNI library's needed entries then
                // match the stand-ins already loaded, by their sonames.
                for (String name : files.keySet()) {
                    System.load("/proc/self/fd/" + checked.descriptors.get(name));
                }
            } finally {
                checked.close();
                place.discard();
            }
            Path library = checked.folder.resolve(LIBRARY_FILE);
            return files.containsKey(LIBRARY_FILE) ? library : checked.folder;
        }
        throw new IOException("no place to put its files: " + String.join("; ", reasons));
    }

    private static String reason(Throwable e) {
        String message = e.getMessage();
        String kind = e.getClass().getSimpleName();
        return message == null ? kind : kind + " " + message;
    }

    private static List<String> readIndex(String platform) throws IOException {
        try (InputStream in = resource(platform, INDEX)) {
            List<String> names = new ArrayList<>();
            BufferedReader reader = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8));
            for (String line = reader.readLine(); line != null; line = reader.readLine()) {
                line = line.strip();
                // Plain file names only: nothing may land outside the folder.
                if (!line.isEmpty() && !line.contains("/") && !line.startsWith(".")) {
                    names.add(line);
                }
            }
            if (names.isEmpty()) {
                throw new IOException("the jar's native/" + platform + "/" + INDEX + " names no library");
            }
            return names;
        }
    }

    private static InputStream resource(String platform, String name) throws IOException {
        String path = "/native/" + platform + "/" + name;
        InputStream in = BrimletLoader.class.getResourceAsStream(path);
        if (in == null) {
            throw new IOException("the jar carries no " + path.substring(1));
        }
        return in;
    }

    /** The places to try, in order. */
    private static List<Place> places() {
        String tmpdir = System.getProperty("java.io.tmpdir", "/tmp");
        String user = System.getProperty("user.name", "user").replace('/', '_');
        List<Place> places = new ArrayList<>();
        Path cache = cacheHome();
        if (cache != null) {
            places.add(new Place(cache.resolve(LIBRARY), false));
        }
        places.add(new Place(Path.of(tmpdir, LIBRARY + "-" + user), false));
        places.add(new Place(Path.of(tmpdir, LIBRARY + "-" + user + "-"), true));
        return places;
    }

    /**
     * {@code $XDG_CACHE_HOME} when absolute (as the XDG rules ask), else
     * {@code $HOME/.cache}, else {@code <user.home>/.cache}; null when none is
     * an absolute path.
     */
    private static Path cacheHome() {
        String xdg = System.getenv("XDG_CACHE_HOME");
        if (xdg != null && xdg.startsWith("/")) {
            return Path.of(xdg);
        }
        for (String home : new String[] {System.getenv("HOME"), System.getProperty("user.home")}) {
            if (home != null && home.startsWith("/")) {
                return Path.of(home, ".cache");
            }
        }
        return null;
    }

    /**
     * A place's open, checked libraries, by name, and the folder they were checked in.
     * A class, not a record: Gradle 4 calls a jar holding a record malformed.
     */
    private static final class Checked {
        final Path folder;
        final Map<String, Integer> descriptors;
        final List<FileChannel> channels;

        Checked(Path folder, Map<String, Integer> descriptors, List<FileChannel> channels) {
            this.folder = folder;
            this.descriptors = descriptors;
            this.channels = channels;
        }

        void close() {
            for (FileChannel channel : channels) {
                try {
                    channel.close();
                } catch (IOException e) {
                    // A read-only descriptor: nothing to lose.
                }
            }
        }
    }

    /** One place the libraries may be extracted to. */
    private static final class Place {
        private final Path requested;
        /** A fresh folder named requested + random, made for this start and removed after it. */
        private final boolean fresh;
        private Path root;
        /** A fresh folder's lock, held from its making to its removal: it tells other starts it is in use. */
        private FileChannel held;

        Place(Path requested, boolean fresh) {
            this.requested = requested;
            this.fresh = fresh;
        }

        String describe() {
            return fresh ? "a fresh folder " + requested + "*" : requested.toString();
        }

        /** Removes a fresh folder once its libraries are loaded (or could not be). */
        void discard() {
            if (fresh && root != null) {
                deleteTree(root);
                root = null;
            }
            if (held != null) {
                try {
                    held.close();
                } catch (IOException e) {
                    // The lock goes with the descriptor all the same.
                }
                held = null;
            }
        }

        /**
         * Makes sure the place holds the user's own copy of files in
         * folderName, and opens and checks every file; the files are linked
         * nowhere else than that folder when this returns.
         */
        Checked prepare(String folderName, Map<String, byte[]> files) throws IOException {
            int me = myUid();
            openRoot(me);
            // A fresh folder's lock is held already. Released with the channel,
            // or by the kernel when a start is killed.
            FileChannel lockFile = fresh ? null : lockPlace(me);
            try {
                removeLeftovers();
                Path folder = root.resolve(folderName);
                for (int attempt = 0; ; attempt++) {
                    if (!isOwnPrivateFolder(folder, me)) {
                        setAside(folder);
                        extract(folder, files);
                    }
                    Checked checked = openChecked(folder, files, me);
                    if (checked != null) {
                        return checked;
                    }
                    if (attempt == 1) {
                        throw new IOException(folder + " does not keep the jar's bytes");
                    }
                    // Damaged (a full disk, a hand edit): set aside, never loaded.
                    setAside(folder);
                }
            } finally {
                if (lockFile != null) {
                    lockFile.close();
                }
            }
        }

        /** Creates or checks the place's folder, private to the user. */
        private void openRoot(int me) throws IOException {
            Path parent = folderToMakeIn(me);
            String name = requested.getFileName().toString();
            if (fresh) {
                removeAbandoned(parent, name, me);
                root = freshLocked(parent, name);
                return;
            }
            root = parent.resolve(name);
            for (int attempt = 0; ; attempt++) {
                try {
                    Files.createDirectory(root, PosixFilePermissions.asFileAttribute(PRIVATE));
                } catch (FileAlreadyExistsException e) {
                    // Checked below like any existing one.
                }
                int mode = mode(root);
                if ((mode & TYPE) != FOLDER) {
                    throw new IOException(root + " is not a folder");
                }
                if (uid(root) != me) {
                    throw new IOException(root + " belongs to user " + uid(root) + ", not to " + me);
                }
                if ((mode & (GROUP_WRITE | OTHERS_WRITE)) == 0) {
                    break;
                }
                // Tightening it would keep what others may have put in it (a
                // FIFO or a file they keep locked at .lock): set aside instead.
                if (attempt == 1) {
                    throw new IOException(root + " can be changed by other users (mode "
                        + Integer.toOctalString(mode & 07777) + ")");
                }
                BrimletLoader.setAside(root, parent.resolve(name + DAMAGED + UUID.randomUUID()));
            }
            if (!Files.getPosixFilePermissions(root, LinkOption.NOFOLLOW_LINKS).equals(PRIVATE)) {
                // Readable by others, never writable: nothing of theirs in it.
                Files.setPosixFilePermissions(root, PRIVATE);
            }
        }

        /** The real folder the place is made in; created when missing, never the folder above it. */
        private Path folderToMakeIn(int me) throws IOException {
            Path parent = requested.toAbsolutePath().getParent();
            try {
                return trustedFolder(parent, me);
            } catch (NoSuchFileException e) {
                // The cache folder may be made, never the home (or folder) it belongs in.
                Path base = parent.getParent();
                if (base == null) {
                    throw e;
                }
                try {
                    Files.createDirectory(trustedFolder(base, me).resolve(parent.getFileName().toString()));
                } catch (FileAlreadyExistsException made) {
                    // By another start meanwhile: checked below like any.
                }
                return trustedFolder(parent, me);
            }
        }

        /**
         * Makes a fresh private folder in parent and takes its lock, held
         * until discard. A start removing abandoned folders takes a folder's
         * lock first, making it when missing; so a lock that exists already,
         * cannot be taken, or is gone once taken belongs to a folder being
         * removed, and another folder is made.
         */
        private Path freshLocked(Path parent, String prefix) throws IOException {
            for (int attempt = 0; attempt < 5; attempt++) {
                Path folder = Files.createTempDirectory(parent, prefix, PosixFilePermissions.asFileAttribute(PRIVATE));
                Path lock = folder.resolve(LOCK);
                FileChannel channel;
                List<Object> key;
                try {
                    channel = FileChannel.open(lock, Set.of(StandardOpenOption.CREATE_NEW, StandardOpenOption.READ,
                        StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS), PRIVATE_FILE);
                } catch (FileAlreadyExistsException | NoSuchFileException e) {
                    continue;
                }
                boolean kept = false;
                try {
                    key = fileKey(lock);
                    if (tryLock(channel) != null && key.equals(fileKey(lock))) {
                        held = channel;
                        kept = true;
                        return folder;
                    }
                } catch (NoSuchFileException e) {
                    // Removed meanwhile.
                } finally {
                    if (!kept) {
                        channel.close();
                    }
                }
            }
            throw new IOException("every fresh folder made in " + parent + " was taken away at once");
        }

        /**
         * Removes the fresh folders in parent that killed starts left: only
         * the user's own folders of this start's naming, and only those whose
         * lock no live start holds.
         */
        private static void removeAbandoned(Path parent, String prefix, int me) {
            List<Path> candidates = new ArrayList<>();
            try (DirectoryStream<Path> entries = Files.newDirectoryStream(parent)) {
                for (Path entry : entries) {
                    String name = entry.getFileName().toString();
                    // As Files.createTempDirectory names them: the prefix and digits.
                    if (name.length() > prefix.length() && name.startsWith(prefix)
                        && name.substring(prefix.length()).chars().allMatch(c -> c >= '0' && c <= '9')) {
                        candidates.add(entry);
                    }
                }
            } catch (IOException e) {
                return;  // Best effort: a later start tries again.
            }
            for (Path folder : candidates) {
                try {
                    removeIfAbandoned(folder, me);
                } catch (IOException e) {
                    // Gone meanwhile, or not the user's: left alone.
                }
            }
        }

        private static void removeIfAbandoned(Path folder, int me) throws IOException {
            if ((mode(folder) & TYPE) != FOLDER || uid(folder) != me) {
                return;
            }
            Path lock = folder.resolve(LOCK);
            try (FileChannel channel = openAbandonedLock(lock, me)) {
                if (channel != null && tryLock(channel) != null) {
                    deleteTree(folder);
                }
            }
        }

        /** A fresh folder's lock, for a look whether a live start holds it; null when no start of the user's would. */
        private static FileChannel openAbandonedLock(Path lock, int me) throws IOException {
            try {
                // Made when missing: a start that has made the folder but not
                // yet its lock then finds the lock there and makes another.
                return FileChannel.open(lock, Set.of(StandardOpenOption.CREATE_NEW, StandardOpenOption.READ,
                    StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS), PRIVATE_FILE);
            } catch (FileAlreadyExistsException e) {
                if ((mode(lock) & TYPE) != REGULAR || uid(lock) != me) {
                    return null;
                }
                // Read and write: the open returns at once whatever the file is.
                return FileChannel.open(lock, StandardOpenOption.READ, StandardOpenOption.WRITE,
                    LinkOption.NOFOLLOW_LINKS);
            }
        }

        /**
         * Opens the place's lock file and takes its lock, waiting at most
         * LOCK_WAIT_SECONDS for another start. Only the user's own private
         * regular file serves: anything else at .lock (a FIFO, a link, a file
         * of another user's or one others could open and keep locked) is set
         * aside first, and the open can block on none of them.
         */
        private FileChannel lockPlace(int me) throws IOException {
            Path lock = root.resolve(LOCK);
            for (int attempt = 0; attempt < 3; attempt++) {
                try {
                    if (!isPrivateFile(lock, false, me)) {
                        setAside(lock);
                    }
                } catch (NoSuchFileException e) {
                    // Made by the open below.
                }
                OpenLock open = openLock(lock, me);
                if (open == null) {
                    continue;
                }
                if (!open.good()) {
                    open.channel().close();
                    setAside(lock);
                    continue;
                }
                boolean kept = false;
                try {
                    waitForLock(open.channel(), lock);
                    // Another start may have set the file aside meanwhile: then its lock guards nothing.
                    if (open.key().equals(fileKey(lock))) {
                        kept = true;
                        return open.channel();
                    }
                } catch (NoSuchFileException e) {
                    // Set aside meanwhile: opened afresh.
                } finally {
                    if (!kept) {
                        open.channel().close();
                    }
                }
            }
            throw new IOException(lock + " kept being replaced");
        }

        /**
         * An open lock file, its key, and whether the file open is the user's private regular file.
         * A class, not a record: Gradle 4 calls a jar holding a record malformed.
         */
        private static final class OpenLock {
            private final FileChannel channel;
            private final List<Object> key;
            private final boolean good;

            OpenLock(FileChannel channel, List<Object> key, boolean good) {
                this.channel = channel;
                this.key = key;
                this.good = good;
            }

            FileChannel channel() {
                return channel;
            }

            List<Object> key() {
                return key;
            }

            boolean good() {
                return good;
            }
        }

        /**
         * Opens lock, made private when missing, and checks the open file
         * itself through its descriptor. Read and write, no link followed: the
         * open never waits (a FIFO opened for writing alone waits for a
         * reader; on Linux one opened for both never does). Null when the name
         * changed under the open.
         */
        private static OpenLock openLock(Path lock, int me) throws IOException {
            Set<String> before = descriptorsNaming(lock);
            FileChannel channel = FileChannel.open(lock, Set.of(StandardOpenOption.CREATE, StandardOpenOption.READ,
                StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS), PRIVATE_FILE);
            boolean returned = false;
            try {
                Set<String> opened = descriptorsNaming(lock);
                opened.removeAll(before);
                if (opened.isEmpty()) {
                    return null;
                }
                List<Object> key = null;
                boolean good = true;
                // Normally one; were another thread to open the same name meanwhile, all must pass.
                for (String descriptor : opened) {
                    Path open = Path.of("/proc/self/fd", descriptor);
                    good &= isPrivateFile(open, true, me);
                    key = fileKey(open, true);
                }
                returned = true;
                return new OpenLock(channel, key, good);
            } finally {
                if (!returned) {
                    channel.close();
                }
            }
        }

        /** Whether path (followed, or not) is a regular file of the user's, one name, no rights for others. */
        private static boolean isPrivateFile(Path path, boolean follow, int me) throws IOException {
            LinkOption[] options = follow ? new LinkOption[0] : new LinkOption[] {LinkOption.NOFOLLOW_LINKS};
            Map<String, Object> attributes = Files.readAttributes(path, "unix:uid,mode,nlink", options);
            int mode = (Integer) attributes.get("mode");
            return (mode & TYPE) == REGULAR && (Integer) attributes.get("uid") == me
                && (mode & GROUP_OR_OTHERS) == 0 && (Integer) attributes.get("nlink") == 1;
        }

        /** Takes the lock, trying every 20 ms for at most LOCK_WAIT_SECONDS. */
        private static void waitForLock(FileChannel channel, Path lock) throws IOException {
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(LOCK_WAIT_SECONDS);
            while (tryLock(channel) == null) {
                if (System.nanoTime() - deadline > 0) {
                    throw new IOException("its lock " + lock + " stayed taken for " + LOCK_WAIT_SECONDS
                        + " s (another start, stuck or of another user)");
                }
                try {
                    Thread.sleep(20);
                } catch (InterruptedException interrupted) {
                    Thread.currentThread().interrupt();
                    throw new IOException("interrupted while waiting for " + lock, interrupted);
                }
            }
        }

        /** The lock if free now, else null. */
        private static FileLock tryLock(FileChannel channel) throws IOException {
            try {
                return channel.tryLock();
            } catch (OverlappingFileLockException e) {
                return null;  // Another class loader of this JVM holds it.
            }
        }

        /** Removes what killed starts left behind; the caller holds the lock, so no start is under way. */
        private void removeLeftovers() throws IOException {
            try (DirectoryStream<Path> entries = Files.newDirectoryStream(root)) {
                for (Path entry : entries) {
                    String name = entry.getFileName().toString();
                    if (name.startsWith(EXTRACTING) || name.startsWith(DAMAGED) || name.startsWith(LOADING)) {
                        deleteTree(entry);
                    }
                }
            }
        }

        private static boolean isOwnPrivateFolder(Path folder, int me) throws IOException {
            if (!Files.isDirectory(folder, LinkOption.NOFOLLOW_LINKS)) {
                return false;
            }
            return uid(folder) == me && (mode(folder) & (GROUP_WRITE | OTHERS_WRITE)) == 0;
        }

        /** Moves whatever stands at path out of the way and removes it as far as it can. */
        private void setAside(Path path) throws IOException {
            BrimletLoader.setAside(path, root.resolve(DAMAGED + UUID.randomUUID()));
        }

        private void extract(Path folder, Map<String, byte[]> files) throws IOException {
            Path staging = Files.createTempDirectory(root, EXTRACTING, PosixFilePermissions.asFileAttribute(PRIVATE));
            try {
                for (Map.Entry<String, byte[]> file : files.entrySet()) {
                    Path path = staging.resolve(file.getKey());
                    Files.write(path, file.getValue(), StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE,
                        StandardOpenOption.SYNC, LinkOption.NOFOLLOW_LINKS);
                    Files.setPosixFilePermissions(path, READ_ONLY);
                }
                Files.move(staging, folder, StandardCopyOption.ATOMIC_MOVE);
            } finally {
                deleteTree(staging);
            }
        }

        /**
         * Opens every file of folder through a fresh private link and checks
         * it through that descriptor; null when one is not the user's own
         * read-only copy of the jar's bytes.
         */
        private Checked openChecked(Path folder, Map<String, byte[]> files, int me) throws IOException {
            Path loading = Files.createTempDirectory(root, LOADING, PosixFilePermissions.asFileAttribute(PRIVATE));
            Map<String, Integer> descriptors = new LinkedHashMap<>();
            List<FileChannel> channels = new ArrayList<>();
            Checked checked = new Checked(folder, descriptors, channels);
            boolean good = false;
            try {
                for (Map.Entry<String, byte[]> file : files.entrySet()) {
                    Path link = loading.resolve(file.getKey());
                    try {
                        Files.createLink(link, folder.resolve(file.getKey()));
                    } catch (NoSuchFileException e) {
                        return null;
                    } catch (IOException | UnsupportedOperationException e) {
                        // No hard links here: check a private copy instead.
                        Files.write(link, file.getValue(), StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE,
                            LinkOption.NOFOLLOW_LINKS);
                        Files.setPosixFilePermissions(link, READ_ONLY);
                    }
                    FileChannel channel;
                    try {
                        channel = FileChannel.open(link, StandardOpenOption.READ, LinkOption.NOFOLLOW_LINKS);
                    } catch (IOException e) {
                        return null;  // a link or worse where a library should be
                    }
                    channels.add(channel);
                    int descriptor = descriptorOf(link);
                    descriptors.put(file.getKey(), descriptor);
                    if (!holds(Path.of("/proc/self/fd/" + descriptor), channel, file.getValue(), me)) {
                        return null;
                    }
                    // The name goes: /proc/self/fd/<n> can then be nothing but the open file.
                    Files.delete(link);
                }
                good = true;
                return checked;
            } finally {
                if (!good) {
                    checked.close();
                }
                deleteTree(loading);
            }
        }

        /** Whether the open file is a regular file of the user's, written by no one else, holding bytes. */
        private static boolean holds(Path descriptor, FileChannel channel, byte[] bytes, int me) throws IOException {
            // Through /proc/self/fd/<n>, followed: the attributes of the open file itself.
            if (!Files.isRegularFile(descriptor)
                || (Integer) Files.getAttribute(descriptor, "unix:uid") != me
                || ((Integer) Files.getAttribute(descriptor, "unix:mode") & (GROUP_WRITE | OTHERS_WRITE)) != 0
                || channel.size() != bytes.length) {
                return false;
            }
            ByteBuffer content = ByteBuffer.allocate(bytes.length);
            while (content.hasRemaining() && channel.read(content, content.position()) > 0) {
                // Reads until full or at the end.
            }
            return !content.hasRemaining() && Arrays.equals(content.array(), bytes);
        }

        /** The number of this process's descriptor open on link (a name in a fresh private folder). */
        private static int descriptorOf(Path link) throws IOException {
            try (DirectoryStream<Path> descriptors = Files.newDirectoryStream(Path.of("/proc/self/fd"))) {
                for (Path descriptor : descriptors) {
                    try {
                        if (Files.readSymbolicLink(descriptor).equals(link)) {
                            return Integer.parseInt(descriptor.getFileName().toString());
                        }
                    } catch (IOException | NumberFormatException e) {
                        // Closed meanwhile, or not a descriptor: not ours.
                    }
                }
            }
            throw new IOException("no descriptor of this process shows " + link + " in /proc/self/fd");
        }
    }

    private static int uid(Path path) throws IOException {
        return (Integer) Files.getAttribute(path, "unix:uid", LinkOption.NOFOLLOW_LINKS);
    }

    private static int mode(Path path) throws IOException {
        return (Integer) Files.getAttribute(path, "unix:mode", LinkOption.NOFOLLOW_LINKS);
    }

    /** What tells one file from another: device and inode, of path itself (no link followed). */
    private static List<Object> fileKey(Path path) throws IOException {
        return fileKey(path, false);
    }

    private static List<Object> fileKey(Path path, boolean follow) throws IOException {
        LinkOption[] options = follow ? new LinkOption[0] : new LinkOption[] {LinkOption.NOFOLLOW_LINKS};
        Map<String, Object> attributes = Files.readAttributes(path, "unix:dev,ino", options);
        return List.of(attributes.get("dev"), attributes.get("ino"));
    }

    /** The user files are made and checked as: the file-system uid of this process. */
    private static int myUid() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("Uid:")) {
                // Real, effective, saved, file-system.
                String[] ids = line.substring("Uid:".length()).strip().split("\\s+");
                return Integer.parseInt(ids[ids.length - 1]);
            }
        }
        throw new IOException("/proc/self/status shows no Uid");
    }

    /**
     * The real path of folder, resolved one name at a time so that nothing
     * on the way is taken on trust: a link is followed only when it is the
     * user's or root's (one that another user left in root's home must not
     * lead root's start into a folder of that user's choosing), and every
     * folder passed through belongs to the user or root and cannot be changed
     * by others unless sticky like /tmp.
     */
    private static Path trustedFolder(Path folder, int me) throws IOException {
        Deque<String> names = new ArrayDeque<>();
        for (Path name : folder.toAbsolutePath()) {
            names.addLast(name.toString());
        }
        Path current = Path.of("/");
        checkFolder(current, me);
        int links = 0;
        while (!names.isEmpty()) {
            String name = names.removeFirst();
            if (name.equals(".")) {
                continue;
            }
            if (name.equals("..")) {
                current = current.getParent() == null ? current : current.getParent();
                continue;
            }
            Path next = current.resolve(name);
            if ((mode(next) & TYPE) != LINK) {
                checkFolder(next, me);
                current = next;
                continue;
            }
            int owner = uid(next);
            if (owner != me && owner != 0) {
                throw new IOException(next + " is a link of user " + owner + ": not followed");
            }
            if (++links > MAX_LINKS) {
                throw new IOException(folder + " goes through more than " + MAX_LINKS + " links");
            }
            Path target = Files.readSymbolicLink(next);
            List<String> targetNames = new ArrayList<>();
            for (Path targetName : target) {
                targetNames.add(targetName.toString());
            }
            for (int i = targetNames.size() - 1; i >= 0; i--) {
                names.addFirst(targetNames.get(i));
            }
            if (target.isAbsolute()) {
                current = Path.of("/");
            }
        }
        return current;
    }

    private static void checkFolder(Path folder, int me) throws IOException {
        int mode = mode(folder);
        int owner = uid(folder);
        if ((mode & TYPE) != FOLDER) {
            throw new IOException(folder + " is no folder");
        }
        if (owner != me && owner != 0) {
            throw new IOException(folder + " belongs to user " + owner);
        }
        if ((mode & (GROUP_WRITE | OTHERS_WRITE)) != 0 && (mode & STICKY) == 0) {
            throw new IOException(folder + " can be changed by other users (mode "
                + Integer.toOctalString(mode & 07777) + ")");
        }
    }

    /**
     * Moves whatever stands at path to aside (a name of the same folder),
     * makes it private when a folder (what others put in it must not stay
     * within their reach), and removes it as far as it can.
     */
    private static void setAside(Path path, Path aside) throws IOException {
        try {
            Files.move(path, aside, StandardCopyOption.ATOMIC_MOVE);
        } catch (NoSuchFileException e) {
            return;
        }
        deleteTree(aside, true);
    }

    /** The numbers of this process's descriptors whose entry in /proc/self/fd names path. */
    private static Set<String> descriptorsNaming(Path path) throws IOException {
        Set<String> found = new HashSet<>();
        try (DirectoryStream<Path> descriptors = Files.newDirectoryStream(Path.of("/proc/self/fd"))) {
            for (Path descriptor : descriptors) {
                try {
                    if (Files.readSymbolicLink(descriptor).equals(path)) {
                        found.add(descriptor.getFileName().toString());
                    }
                } catch (IOException e) {
                    // Closed meanwhile: not the one.
                }
            }
        }
        return found;
    }

    /** How far a removal goes: a tree deeper or larger than this (one another user planted, say) is left. */
    private static final int REMOVAL_DEPTH = 64;
    private static final int REMOVAL_ENTRIES = 10_000;
    /** What removals of this load left behind, said on standard error and in the error. */
    private static final List<String> LEFT = new ArrayList<>();

    private static void deleteTree(Path path) {
        deleteTree(path, false);
    }

    /**
     * Removes path and all in it as far as it can, never through a link;
     * made private first when asked and a folder. What stays is noted for
     * sayLeftovers. Nothing it meets stops it or the start: not a folder it
     * cannot open, not a tree too deep or too large.
     */
    private static void deleteTree(Path path, boolean privateFirst) {
        Path absolute = path.toAbsolutePath();
        Path parent = absolute.getParent();
        if (parent == null) {
            return;
        }
        String left;
        try (DirectoryStream<Path> folder = Files.newDirectoryStream(parent)) {
            // Linux always gives one (openat and friends).
            left = folder instanceof SecureDirectoryStream<Path> secure
                ? new Removal().run(secure, absolute.getFileName(), privateFirst)
                : "no descriptor-relative removal here";
        } catch (NoSuchFileException e) {
            return;
        } catch (IOException | RuntimeException | Error e) {
            left = reason(e);
        }
        if (!left.isEmpty()) {
            synchronized (LEFT) {
                LEFT.add(absolute + " (" + left + ")");
            }
        }
    }

    /** Says on standard error what removals left behind, once. */
    private static void sayLeftovers() {
        synchronized (LEFT) {
            for (String left : LEFT) {
                System.err.println("stereo_brimlet: left " + left + "; remove it by hand");
            }
            LEFT.clear();
        }
    }

    /** What removals left behind, for the error. */
    private static String leftoversSaid() {
        synchronized (LEFT) {
            return LEFT.isEmpty() ? "" : "; left " + String.join(", ", LEFT) + "; remove it by hand";
        }
    }

    /**
     * One removal: a walk through descriptors of the folders themselves,
     * never by path and never through a link (a folder that others could
     * once write may hold links, or have a folder swapped for one meanwhile).
     * Iterative, at most REMOVAL_DEPTH folders open at once and
     * REMOVAL_ENTRIES entries looked at.
     */
    private static final class Removal {
        /**
         * An open folder being emptied: its stream, its name in the folder
         * above, what is left to remove in it. A class, not a record: Gradle 4
         * calls a jar holding a record malformed.
         */
        private static final class Level {
            private final SecureDirectoryStream<Path> folder;
            private final Path name;
            private final Deque<Path> rest;

            Level(SecureDirectoryStream<Path> folder, Path name, Deque<Path> rest) {
                this.folder = folder;
                this.name = name;
                this.rest = rest;
            }

            SecureDirectoryStream<Path> folder() {
                return folder;
            }

            Path name() {
                return name;
            }

            Deque<Path> rest() {
                return rest;
            }
        }

        private final Deque<Level> levels = new ArrayDeque<>();
        private int seen;
        private int failed;
        private String firstFailure;
        private boolean tooDeep;
        private String notPrivate;
        /** Folders that stayed because something in them did (counted already), or came meanwhile. */
        private int notEmptied;

        /** Removes name of top; returns what stayed, empty when nothing. */
        String run(SecureDirectoryStream<Path> top, Path name, boolean privateFirst) throws IOException {
            try {
                if (!isFolder(top, name)) {
                    top.deleteFile(name);
                    return "";
                }
                if (privateFirst) {
                    makePrivate(top, name);
                }
                descend(top, name);
                while (!levels.isEmpty()) {
                    Level level = levels.peek();
                    Path next = level.rest().poll();
                    if (next != null) {
                        removeEntry(level.folder(), next);
                    } else {
                        levels.pop();
                        close(level.folder());
                        boolean removed = attempt(() -> (levels.isEmpty() ? top : levels.peek().folder())
                            .deleteDirectory(level.name()));
                        if (removed && levels.isEmpty()) {
                            return "";  // All of it.
                        }
                    }
                }
            } catch (NoSuchFileException e) {
                return "";  // Gone already.
            } finally {
                while (!levels.isEmpty()) {
                    close(levels.pop().folder());
                }
            }
            return summary();
        }

        private static boolean isFolder(SecureDirectoryStream<Path> folder, Path name) throws IOException {
            return folder.getFileAttributeView(name, BasicFileAttributeView.class, LinkOption.NOFOLLOW_LINKS)
                .readAttributes().isDirectory();
        }

        /** Rights for the user alone, through a descriptor of the folder itself (no link followed). */
        private void makePrivate(SecureDirectoryStream<Path> folder, Path name) {
            try {
                folder.getFileAttributeView(name, PosixFileAttributeView.class, LinkOption.NOFOLLOW_LINKS)
                    .setPermissions(PRIVATE);
            } catch (IOException | RuntimeException e) {
                notPrivate = reason(e);
            }
        }

        private void removeEntry(SecureDirectoryStream<Path> folder, Path name) {
            attempt(() -> {
                if (!isFolder(folder, name)) {
                    folder.deleteFile(name);
                } else if (levels.size() < REMOVAL_DEPTH) {
                    descend(folder, name);
                } else {
                    tooDeep = true;
                }
            });
        }

        /** Opens name of folder and lists what is in it, as far as the count allows. */
        private void descend(SecureDirectoryStream<Path> folder, Path name) throws IOException {
            SecureDirectoryStream<Path> inner = folder.newDirectoryStream(name, LinkOption.NOFOLLOW_LINKS);
            Deque<Path> rest = new ArrayDeque<>();
            levels.push(new Level(inner, name, rest));
            for (Path entry : inner) {
                if (++seen > REMOVAL_ENTRIES) {
                    break;
                }
                rest.add(entry.getFileName());
            }
        }

        private interface Step {
            void run() throws IOException;
        }

        /** Runs a step of the removal and says whether it did its part; one that fails is counted, and on it goes. */
        private boolean attempt(Step step) {
            try {
                step.run();
                return true;
            } catch (NoSuchFileException e) {
                return true;  // Gone meanwhile: nothing to remove.
            } catch (DirectoryNotEmptyException e) {
                notEmptied++;
            } catch (IOException | RuntimeException e) {
                failed++;
                if (firstFailure == null) {
                    firstFailure = reason(e);
                }
            }
            return false;
        }

        private static void close(SecureDirectoryStream<Path> folder) {
            try {
                folder.close();
            } catch (IOException e) {
                // A read-only descriptor: nothing to lose.
            }
        }

        private String summary() {
            List<String> said = new ArrayList<>();
            if (notPrivate != null) {
                said.add("not made private: " + notPrivate);
            }
            if (tooDeep) {
                said.add("a tree deeper than " + REMOVAL_DEPTH + " folders");
            }
            if (seen > REMOVAL_ENTRIES) {
                said.add("more than " + REMOVAL_ENTRIES + " entries");
            }
            if (failed > 0) {
                said.add(failed + " entr" + (failed == 1 ? "y" : "ies") + " that could not be removed, first: "
                    + firstFailure);
            }
            if (said.isEmpty() && notEmptied > 0) {
                said.add(notEmptied + " folder" + (notEmptied == 1 ? "" : "s") + " filled again meanwhile");
            }
            return String.join("; ", said);
        }
    }
}
