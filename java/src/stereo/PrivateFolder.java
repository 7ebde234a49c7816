package stereo;

import static stereo.DescriptorLibrary.descriptorOf;
import static stereo.DescriptorLibrary.descriptorsNaming;
import static stereo.PosixTrust.FOLDER;
import static stereo.PosixTrust.GROUP_WRITE;
import static stereo.PosixTrust.OTHERS_WRITE;
import static stereo.PosixTrust.PRIVATE;
import static stereo.PosixTrust.PRIVATE_FILE;
import static stereo.PosixTrust.READ_ONLY;
import static stereo.PosixTrust.REGULAR;
import static stereo.PosixTrust.TYPE;
import static stereo.PosixTrust.fileKey;
import static stereo.PosixTrust.isOwnPrivateFolder;
import static stereo.PosixTrust.isPrivateFile;
import static stereo.PosixTrust.mode;
import static stereo.PosixTrust.myUid;
import static stereo.PosixTrust.trustedFolder;
import static stereo.PosixTrust.uid;
import static stereo.TreeRemoval.deleteTree;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.channels.OverlappingFileLockException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.UUID;
import java.util.concurrent.TimeUnit;

/**
 * One place the jar's libraries may be extracted to: a folder of the user's
 * own, private, with the lock every extraction holds.
 *
 * <p>A place serves only when it is a real folder owned by the user, reached
 * through folders that no one else can change (owned by the user or root, not
 * writable by others unless sticky like {@code /tmp}) and through no link of
 * another user's. A place's folder that others can write is set aside and made
 * afresh: what they may have put in it is never used. Inside it, a platform
 * folder or file that is not the user's own private copy (another owner,
 * writable by others, not a folder, other bytes) is set aside and extracted
 * afresh; a set-aside folder is made private at once, and set-asides and the
 * leftovers of a killed start are removed under the place's lock, which every
 * extraction holds ({@link TreeRemoval}). The lock file is opened so that
 * nothing standing at its name can block the open (no link followed, read and
 * write: even a FIFO opens at once) and is used only when it is the user's own
 * private regular file; a lock held longer than {@link #LOCK_WAIT_SECONDS}
 * sends the start to the next place. Fresh folders that killed starts left are
 * removed by the next start that makes one, unless a live start holds them.
 *
 * <p>Each library is checked (owner, mode, every byte) through a descriptor
 * opened on a private link in a fresh folder, and the link removed before the
 * load ({@link DescriptorLibrary}).
 */
final class PrivateFolder {
    private static final String LIBRARY = "stereo_brimlet";
    /** Names inside a place that only a start in progress may hold. */
    private static final String EXTRACTING = ".extracting-";
    private static final String DAMAGED = ".damaged-";
    private static final String LOADING = ".loading-";
    static final String LOCK = ".lock";

    /**
     * How long a start waits for another's lock. Extracting takes well under a
     * second; a lock held longer is stuck (or held by someone else), and the
     * next place serves instead.
     */
    private static final long LOCK_WAIT_SECONDS = 5;

    /**
     * The places to try, in order: the cache's folder (none when cache is
     * null), then tmpdir's folder of the user's, then a fresh one in tmpdir.
     */
    static List<PrivateFolder> candidates(Path cache, Path tmpdir, String user) {
        String name = LIBRARY + "-" + user.replace('/', '_');
        List<PrivateFolder> places = new ArrayList<>();
        if (cache != null) {
            places.add(new PrivateFolder(cache.resolve(LIBRARY), false));
        }
        places.add(new PrivateFolder(tmpdir.resolve(name), false));
        places.add(new PrivateFolder(tmpdir.resolve(name + "-"), true));
        return places;
    }

    /**
     * {@code $XDG_CACHE_HOME} when absolute (as the XDG rules ask), else
     * {@code $HOME/.cache}, else {@code <user.home>/.cache}; null when none is
     * an absolute path.
     */
    static Path cacheHome() {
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
    static final class Checked {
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

    private final Path requested;
    /** A fresh folder named requested + random, made for this start and removed after it. */
    private final boolean fresh;
    private Path root;
    /** A fresh folder's lock, held from its making to its removal: it tells other starts it is in use. */
    private FileChannel held;

    PrivateFolder(Path requested, boolean fresh) {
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
            TreeRemoval.setAside(root, parent.resolve(name + DAMAGED + UUID.randomUUID()));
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

    /** Moves whatever stands at path out of the way and removes it as far as it can. */
    private void setAside(Path path) throws IOException {
        TreeRemoval.setAside(path, root.resolve(DAMAGED + UUID.randomUUID()));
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
}
