package stereo;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * The POSIX trust checks: whose a file or folder is, who else may change it,
 * and the real path a name leads to, resolved without taking any folder or
 * link on the way on trust. The user is the file-system uid of this process.
 */
final class PosixTrust {
    /** Folders and files for the user alone: a place, a library (read-only), a lock. */
    static final Set<PosixFilePermission> PRIVATE = PosixFilePermissions.fromString("rwx------");
    static final Set<PosixFilePermission> READ_ONLY = PosixFilePermissions.fromString("r-x------");

    /** st_mode bits: written by group, by others; sticky; any right of group or others. */
    static final int GROUP_WRITE = 0020;
    static final int OTHERS_WRITE = 0002;
    static final int STICKY = 01000;
    static final int GROUP_OR_OTHERS = 0077;

    /** st_mode's file type: its mask, and the types of a folder, a link, a regular file. */
    static final int TYPE = 0170000;
    static final int FOLDER = 0040000;
    static final int LINK = 0120000;
    static final int REGULAR = 0100000;

    /** As the kernel does, gives up on a path through more links than this. */
    static final int MAX_LINKS = 40;

    static final FileAttribute<Set<PosixFilePermission>> PRIVATE_FILE =
        PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------"));

    private PosixTrust() {}

    static int uid(Path path) throws IOException {
        return (Integer) Files.getAttribute(path, "unix:uid", LinkOption.NOFOLLOW_LINKS);
    }

    static int mode(Path path) throws IOException {
        return (Integer) Files.getAttribute(path, "unix:mode", LinkOption.NOFOLLOW_LINKS);
    }

    /** What tells one file from another: device and inode, of path itself (no link followed). */
    static List<Object> fileKey(Path path) throws IOException {
        return fileKey(path, false);
    }

    static List<Object> fileKey(Path path, boolean follow) throws IOException {
        LinkOption[] options = follow ? new LinkOption[0] : new LinkOption[] {LinkOption.NOFOLLOW_LINKS};
        Map<String, Object> attributes = Files.readAttributes(path, "unix:dev,ino", options);
        return List.of(attributes.get("dev"), attributes.get("ino"));
    }

    /** The user files are made and checked as: the file-system uid of this process. */
    static int myUid() throws IOException {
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
    static Path trustedFolder(Path folder, int me) throws IOException {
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

    static void checkFolder(Path folder, int me) throws IOException {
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
     * The real path of file: its folder resolved by trustedFolder, and the
     * file's own name, when a link, followed only when the link is the
     * user's or root's.
     */
    static Path trustedFile(Path file, int me) throws IOException {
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

    /** Refuses an open installed library (open: its /proc/self/fd entry) others than the user or root can write. */
    static void checkInstalled(Path file, Path open, int me) throws IOException {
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

    /** Whether path (followed, or not) is a regular file of the user's, one name, no rights for others. */
    static boolean isPrivateFile(Path path, boolean follow, int me) throws IOException {
        LinkOption[] options = follow ? new LinkOption[0] : new LinkOption[] {LinkOption.NOFOLLOW_LINKS};
        Map<String, Object> attributes = Files.readAttributes(path, "unix:uid,mode,nlink", options);
        int mode = (Integer) attributes.get("mode");
        return (mode & TYPE) == REGULAR && (Integer) attributes.get("uid") == me
            && (mode & GROUP_OR_OTHERS) == 0 && (Integer) attributes.get("nlink") == 1;
    }

    static boolean isOwnPrivateFolder(Path folder, int me) throws IOException {
        if (!Files.isDirectory(folder, LinkOption.NOFOLLOW_LINKS)) {
            return false;
        }
        return uid(folder) == me && (mode(folder) & (GROUP_WRITE | OTHERS_WRITE)) == 0;
    }
}
