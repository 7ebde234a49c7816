package stereo;

import static stereo.LibraryIdentity.identityOf;
import static stereo.PosixTrust.checkInstalled;
import static stereo.PosixTrust.myUid;
import static stereo.PosixTrust.trustedFile;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.HashSet;
import java.util.Set;

/**
 * Loading through a descriptor: a library file open in this process, checked
 * through that very descriptor, and loaded as {@code /proc/self/fd/<n>}, so
 * that what is loaded is what was checked.
 *
 * <p>An instance is an installed (or named) library, open: the real file a
 * candidate name leads to, reached through no folder or link that anyone but
 * the user or root can change, opened without following links and checked
 * through that descriptor (a regular file of the user's or root's that no one
 * else can write), with the build it names read from the open file. The JVM
 * resolves {@code /proc/self/fd/<n>} of a file that still has its name back to
 * that name before loading it; since no one but the user or root can change
 * the folders on the way, the name still holds the checked file then, and the
 * load is refused if it no longer resolves to it.
 *
 * <p>The jar's copies are opened through a private link that is removed
 * before {@link #load(int)}: with the name gone the JVM cannot resolve it back
 * to a path, so the dynamic loader maps the very file that was checked.
 */
final class DescriptorLibrary implements AutoCloseable {
    // A class, not a record: Gradle 4 calls a jar holding a record malformed.
    private final Path file;
    private final FileChannel channel;
    private final int descriptor;
    private final String identity;

    private DescriptorLibrary(Path file, FileChannel channel, int descriptor, String identity) {
        this.file = file;
        this.channel = channel;
        this.descriptor = descriptor;
        this.identity = identity;
    }

    /** The build the file names, or null when it names none. */
    String identity() {
        return identity;
    }

    static DescriptorLibrary open(Path candidate) throws IOException {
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
            DescriptorLibrary library = new DescriptorLibrary(file, channel, descriptor, identityOf(channel));
            kept = true;
            return library;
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

    /** Loads the open file behind this process's descriptor. */
    static void load(int descriptor) {
        System.load("/proc/self/fd/" + descriptor);
    }

    /** The numbers of this process's descriptors whose entry in /proc/self/fd names path. */
    static Set<String> descriptorsNaming(Path path) throws IOException {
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

    /** The number of this process's descriptor open on link (a name in a fresh private folder). */
    static int descriptorOf(Path link) throws IOException {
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
