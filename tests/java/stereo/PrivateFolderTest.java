package stereo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.channels.FileChannel;
import java.nio.channels.FileLock;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * A place for the jar's copy: made private, the copy checked byte for byte
 * through open descriptors, whatever stood there that is not the user's own
 * private copy set aside and made afresh, and a lock held by another start
 * waited for a few seconds and then given up.
 */
class PrivateFolderTest {
    private static final String FOLDER = "linux-test-0123";
    private static final Map<String, byte[]> FILES = new LinkedHashMap<>();

    static {
        FILES.put("liba.so", "the first library".getBytes(StandardCharsets.US_ASCII));
        FILES.put("libb.so", "the second, which needs the first".getBytes(StandardCharsets.US_ASCII));
    }

    @TempDir Path root;

    @Test
    void thePlacesAreTheCacheThenTmpdirsFolderThenAFreshOne() {
        Path cache = root.resolve("cache");
        Path tmp = root.resolve("tmp");
        assertEquals(List.of(cache.resolve("stereo_brimlet").toString(), tmp.resolve("stereo_brimlet-me").toString(),
                "a fresh folder " + tmp.resolve("stereo_brimlet-me-") + "*"),
            PrivateFolder.candidates(cache, tmp, "me").stream().map(PrivateFolder::describe).toList());
        assertEquals(List.of(tmp.resolve("stereo_brimlet-a_b").toString(),
                "a fresh folder " + tmp.resolve("stereo_brimlet-a_b-") + "*"),
            PrivateFolder.candidates(null, tmp, "a/b").stream().map(PrivateFolder::describe).toList());
    }

    @Test
    void theCopyIsPrivateCheckedThroughItsDescriptorsAndKept() throws IOException {
        Path place = root.resolve("place");
        prepareAndCheck(place);
        assertEquals("rwx------", mode(place));
        assertEquals("r-x------", mode(place.resolve(FOLDER).resolve("liba.so")));
        assertEquals(Set.of(".lock", FOLDER), names(place), "nothing of the start's own left");
        long modified = Files.getLastModifiedTime(place.resolve(FOLDER).resolve("libb.so")).toMillis();
        prepareAndCheck(place);
        assertEquals(modified, Files.getLastModifiedTime(place.resolve(FOLDER).resolve("libb.so")).toMillis(),
            "a good copy is used again, not extracted again");
    }

    /** What may stand in a place before a start; each is set aside, and the jar's bytes are used. */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"a place others can write", "a copy of other bytes", "a copy others can write",
        "a file for the copy's folder", "a link for the copy's folder", "a lock others can read", "a FIFO for the lock",
        "a killed start's leftovers"})
    void whatIsNotTheUsersOwnPrivateCopyIsSetAsideAndMadeAfresh(String found) throws Exception {
        Path place = Files.createDirectories(root.resolve("place"));
        Path copy = place.resolve(FOLDER);
        Path elsewhere = Files.createDirectories(root.resolve("elsewhere"));
        Files.write(elsewhere.resolve("liba.so"), "theirs".getBytes(StandardCharsets.US_ASCII));
        switch (found) {
            case "a place others can write" -> {
                Files.writeString(place.resolve("planted"), "theirs");
                Files.setPosixFilePermissions(place, PosixFilePermissions.fromString("rwxrwxrwx"));
            }
            case "a copy of other bytes" -> {
                Files.createDirectory(copy);
                Files.writeString(copy.resolve("liba.so"), "the first librarX");
                Files.write(copy.resolve("libb.so"), FILES.get("libb.so"));
            }
            case "a copy others can write" -> {
                Files.createDirectory(copy);
                for (Map.Entry<String, byte[]> file : FILES.entrySet()) {
                    Files.write(copy.resolve(file.getKey()), file.getValue());
                }
                Files.setPosixFilePermissions(copy, PosixFilePermissions.fromString("rwxrwxrwx"));
            }
            case "a file for the copy's folder" -> Files.writeString(copy, "theirs");
            case "a link for the copy's folder" -> Files.createSymbolicLink(copy, elsewhere);
            case "a lock others can read" -> {
                Files.createFile(place.resolve(".lock"));
                Files.setPosixFilePermissions(place.resolve(".lock"), PosixFilePermissions.fromString("rw-r--r--"));
            }
            case "a FIFO for the lock" -> {
                Process mkfifo = new ProcessBuilder("mkfifo", place.resolve(".lock").toString()).inheritIO().start();
                assertEquals(0, mkfifo.waitFor());
            }
            default -> {
                Files.createDirectories(place.resolve(".extracting-1/inner"));
                Files.createDirectories(place.resolve(".loading-2"));
                Files.writeString(place.resolve(".damaged-3"), "x");
            }
        }
        prepareAndCheck(place);
        assertEquals(Set.of(".lock", FOLDER), names(place), "what was found is gone");
        assertTrue(Files.isRegularFile(place.resolve(".lock"), LinkOption.NOFOLLOW_LINKS));
        assertEquals("rw-------", mode(place.resolve(".lock")));
        assertEquals("theirs", Files.readString(elsewhere.resolve("liba.so")), "nothing followed out of the place");
    }

    @Test
    void aLockHeldByAnotherStartSendsThisOneOnAfterAWhile() throws IOException {
        Path place = root.resolve("place");
        prepareAndCheck(place);
        try (FileChannel other = FileChannel.open(place.resolve(".lock"), StandardOpenOption.WRITE);
             FileLock held = other.lock()) {
            assertTrue(held.isValid());
            PrivateFolder folder = new PrivateFolder(place, false);
            try {
                IOException waited = assertThrows(IOException.class, () -> folder.prepare(FOLDER, FILES));
                assertEquals("its lock " + place.resolve(".lock") + " stayed taken for 5 s (another start, stuck or "
                    + "of another user)", waited.getMessage());
            } finally {
                folder.discard();
            }
        }
    }

    @Test
    void aFreshFolderGoesWithItsStartAndAnAbandonedOneWithTheNext() throws IOException {
        Path tmp = Files.createDirectories(root.resolve("tmp"));
        Path abandoned = Files.createDirectories(tmp.resolve("stereo_brimlet-me-123"));
        Files.createFile(abandoned.resolve(".lock"));
        Path held = Files.createDirectories(tmp.resolve("stereo_brimlet-me-456"));
        Path notOurs = Files.createDirectories(tmp.resolve("stereo_brimlet-me-789x"));
        try (FileChannel heldLock = FileChannel.open(held.resolve(".lock"), StandardOpenOption.CREATE,
                StandardOpenOption.WRITE);
             FileLock lock = heldLock.lock()) {
            assertTrue(lock.isValid());
            PrivateFolder fresh = new PrivateFolder(tmp.resolve("stereo_brimlet-me-"), true);
            PrivateFolder.Checked checked = fresh.prepare(FOLDER, FILES);
            Path made = checked.folder.getParent();
            checked.close();
            assertTrue(made.getFileName().toString().matches("stereo_brimlet-me-[0-9]+"), made.toString());
            assertEquals("rwx------", mode(made));
            fresh.discard();
            assertFalse(Files.exists(made, LinkOption.NOFOLLOW_LINKS), "removed once loaded");
            assertFalse(Files.exists(abandoned, LinkOption.NOFOLLOW_LINKS), "a killed start's folder");
            assertTrue(Files.exists(held), "a live start's folder stays");
            assertTrue(Files.exists(notOurs), "a folder of another naming stays");
        }
    }

    /** Prepares place as a start does, checks what each descriptor holds, and lets it go. */
    private static void prepareAndCheck(Path place) throws IOException {
        PrivateFolder folder = new PrivateFolder(place, false);
        PrivateFolder.Checked checked = folder.prepare(FOLDER, FILES);
        try {
            assertEquals(place.toRealPath().resolve(FOLDER), checked.folder);
            assertEquals(List.copyOf(FILES.keySet()), List.copyOf(checked.descriptors.keySet()));
            for (Map.Entry<String, byte[]> file : FILES.entrySet()) {
                Path open = Path.of("/proc/self/fd/" + checked.descriptors.get(file.getKey()));
                assertArrayEquals(file.getValue(), Files.readAllBytes(open), file.getKey());
                assertTrue(Files.readSymbolicLink(open).toString().endsWith(" (deleted)"),
                    "its private name is gone: " + Files.readSymbolicLink(open));
            }
        } finally {
            checked.close();
            folder.discard();
        }
    }

    private static String mode(Path path) throws IOException {
        return PosixFilePermissions.toString(Files.getPosixFilePermissions(path, LinkOption.NOFOLLOW_LINKS));
    }

    private static Set<String> names(Path folder) throws IOException {
        try (Stream<Path> entries = Files.list(folder)) {
            return new TreeSet<>(entries.map(entry -> entry.getFileName().toString()).toList());
        }
    }
}
