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
import java.nio.file.DirectoryStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.HexFormat;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.UUID;
import java.util.stream.Stream;

/**
 * Loads the native library: an installed {@code stereo_brimlet} (found on
 * {@code java.library.path}) when there is one, otherwise the copy this jar
 * carries for the running platform under {@code native/<os>-<arch>/}; then
 * has the library describe itself and refuses one that does not match the jar
 * ({@link BrimletLibrary}).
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
 * A place serves only when it is a real folder owned by the user in a chain
 * of folders that no one else can change (owned by the user or root, not
 * writable by others unless sticky like {@code /tmp}). Inside it, a platform
 * folder or file that is not the user's own private copy (another owner,
 * writable by others, not a folder, other bytes) is set aside and extracted
 * afresh; set-asides and the leftovers of a killed start are removed under the
 * place's lock, which every extraction holds.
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
    /** st_mode bits: written by group, by others; sticky. */
    private static final int GROUP_WRITE = 0020;
    private static final int OTHERS_WRITE = 0002;
    private static final int STICKY = 01000;

    private BrimletLoader() {}

    static BrimletLibrary load() {
        UnsatisfiedLinkError notInstalled = null;
        try {
            System.loadLibrary(LIBRARY);
        } catch (UnsatisfiedLinkError e) {
            notInstalled = e;
        }
        if (notInstalled == null) {
            return BrimletLibrary.describeAndCheck(null);
        }
        Path loaded;
        try {
            loaded = loadFromJar(platform());
        } catch (IOException | RuntimeException | UnsatisfiedLinkError e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load " + LIBRARY
                + ": none installed (" + notInstalled.getMessage() + "), and the jar's own for "
                + platform() + " failed: " + e.getMessage());
            error.initCause(e);
            throw error;
        }
        return BrimletLibrary.describeAndCheck(loaded);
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
            } catch (IOException | RuntimeException e) {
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

    private static String reason(Exception e) {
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

    /** A place's open, checked libraries, by name, and the folder they were checked in. */
    private record Checked(Path folder, Map<String, Integer> descriptors, List<FileChannel> channels) {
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
            }
        }

        /**
         * Makes sure the place holds the user's own copy of files in
         * folderName, and opens and checks every file; the files are linked
         * nowhere else than that folder when this returns.
         */
        Checked prepare(String folderName, Map<String, byte[]> files) throws IOException {
            int me = openRoot();
            try (FileChannel lockFile = FileChannel.open(root.resolve(LOCK), StandardOpenOption.CREATE,
                    StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS)) {
                // Released with the channel, or by the kernel when a start is killed.
                lockOf(lockFile);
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
            }
        }

        /** Creates or checks the place's folder and returns the user's id. */
        private int openRoot() throws IOException {
            Path parent = requested.toAbsolutePath().getParent();
            // The cache folder may be made, never the home (or folder) it belongs in.
            Path base = parent.getParent();
            if (base != null && !Files.isDirectory(base)) {
                throw new IOException(base + " is no folder");
            }
            Files.createDirectories(parent);
            // The folders above, resolved once: every check and every name
            // below goes through this one chain of real folders.
            parent = parent.toRealPath();
            if (fresh) {
                root = Files.createTempDirectory(parent, requested.getFileName().toString(),
                    PosixFilePermissions.asFileAttribute(PRIVATE));
            } else {
                root = parent.resolve(requested.getFileName());
                try {
                    Files.createDirectory(root, PosixFilePermissions.asFileAttribute(PRIVATE));
                } catch (FileAlreadyExistsException e) {
                    // Checked below like any existing one.
                }
            }
            if (!Files.isDirectory(root, LinkOption.NOFOLLOW_LINKS)) {
                throw new IOException(root + " is not a folder");
            }
            // This user's id: the owner of a file it has just created (which
            // fails, as it should, in a folder it cannot write).
            Path probe = Files.createTempFile(root, ".owner-", "");
            int me;
            try {
                me = uid(probe);
            } finally {
                Files.deleteIfExists(probe);
            }
            if (uid(root) != me) {
                throw new IOException(root + " belongs to user " + uid(root) + ", not to " + me);
            }
            for (Path above = parent; above != null; above = above.getParent()) {
                int owner = uid(above);
                int mode = mode(above);
                if (owner != me && owner != 0) {
                    throw new IOException(above + ", above it, belongs to user " + owner);
                }
                if ((mode & (GROUP_WRITE | OTHERS_WRITE)) != 0 && (mode & STICKY) == 0) {
                    throw new IOException(above + ", above it, can be changed by other users (mode "
                        + Integer.toOctalString(mode & 07777) + ")");
                }
            }
            if (!Files.getPosixFilePermissions(root, LinkOption.NOFOLLOW_LINKS).equals(PRIVATE)) {
                Files.setPosixFilePermissions(root, PRIVATE);
            }
            return me;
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
            Path aside = root.resolve(DAMAGED + UUID.randomUUID());
            try {
                Files.move(path, aside, StandardCopyOption.ATOMIC_MOVE);
            } catch (NoSuchFileException e) {
                return;
            }
            deleteTree(aside);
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

        private static FileLock lockOf(FileChannel lockFile) throws IOException {
            while (true) {
                try {
                    return lockFile.lock();
                } catch (OverlappingFileLockException e) {
                    // Another class loader of this JVM is setting up the same place.
                    try {
                        Thread.sleep(10);
                    } catch (InterruptedException interrupted) {
                        Thread.currentThread().interrupt();
                        throw new IOException("interrupted while waiting for " + lockFile, interrupted);
                    }
                }
            }
        }
    }

    private static int uid(Path path) throws IOException {
        return (Integer) Files.getAttribute(path, "unix:uid", LinkOption.NOFOLLOW_LINKS);
    }

    private static int mode(Path path) throws IOException {
        return (Integer) Files.getAttribute(path, "unix:mode", LinkOption.NOFOLLOW_LINKS);
    }

    private static void deleteTree(Path folder) {
        if (!Files.exists(folder, LinkOption.NOFOLLOW_LINKS)) {
            return;
        }
        try (Stream<Path> paths = Files.walk(folder)) {
            paths.sorted(Comparator.reverseOrder()).forEach(path -> {
                try {
                    Files.deleteIfExists(path);
                } catch (IOException e) {
                    // Best effort: what is left is removed by a later start.
                }
            });
        } catch (IOException e) {
            // As above.
        }
    }
}
