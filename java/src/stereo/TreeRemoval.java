package stereo;

import static stereo.BrimletLoader.reason;
import static stereo.PosixTrust.PRIVATE;

import java.io.IOException;
import java.nio.file.DirectoryNotEmptyException;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.SecureDirectoryStream;
import java.nio.file.StandardCopyOption;
import java.nio.file.attribute.BasicFileAttributeView;
import java.nio.file.attribute.PosixFileAttributeView;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.Deque;
import java.util.List;

/**
 * Removal of what the loader sets aside or leaves behind, through descriptors
 * of the folders themselves and never through a link, as far as it can; what
 * stays is said on standard error (sayLeftovers) and in the error, and never
 * stops a start.
 */
final class TreeRemoval {
    /** How far a removal goes: a tree deeper or larger than this (one another user planted, say) is left. */
    static final int REMOVAL_DEPTH = 64;
    static final int REMOVAL_ENTRIES = 10_000;

    /** What removals of this load left behind, said on standard error and in the error. */
    private static final List<String> LEFT = new ArrayList<>();

    private TreeRemoval() {}

    /**
     * Moves whatever stands at path to aside (a name of the same folder),
     * makes it private when a folder (what others put in it must not stay
     * within their reach), and removes it as far as it can.
     */
    static void setAside(Path path, Path aside) throws IOException {
        try {
            Files.move(path, aside, StandardCopyOption.ATOMIC_MOVE);
        } catch (NoSuchFileException e) {
            return;
        }
        deleteTree(aside, true);
    }

    static void deleteTree(Path path) {
        deleteTree(path, false);
    }

    /**
     * Removes path and all in it as far as it can, never through a link;
     * made private first when asked and a folder. What stays is noted for
     * sayLeftovers. Nothing it meets stops it or the start: not a folder it
     * cannot open, not a tree too deep or too large.
     */
    static void deleteTree(Path path, boolean privateFirst) {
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
    static void sayLeftovers() {
        synchronized (LEFT) {
            for (String left : LEFT) {
                System.err.println("stereo_brimlet: left " + left + "; remove it by hand");
            }
            LEFT.clear();
        }
    }

    /** What removals left behind, for the error. */
    static String leftoversSaid() {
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
