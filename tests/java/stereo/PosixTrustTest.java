package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * What the loader trusts: folders and links on the way that only the user or
 * root can change, and library files no one else can write. Cases of another
 * user's files need root, who can give a file away.
 */
class PosixTrustTest {
    /** A user id no one on a test machine has. */
    private static final int STRANGER = 54321;

    @TempDir Path root;

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', quoteCharacter = '"', value = {
        "the user's own            | rwx------ | false | ",
        "sticky, writable by all    | rwxrwxrwt | false | ",
        "writable by others         | rwxrwxrwx | false | can be changed by other users (mode 777)",
        "writable by the group      | rwxrwx--- | false | can be changed by other users (mode 770)",
        "another user's             | rwx------ | true  | belongs to user " + STRANGER,
    })
    void aFolderOnTheWayIsTrustedOnlyWhenNoOneElseCanChangeIt(String folder, String mode, boolean stranger,
            String refusal) throws IOException {
        Path way = Files.createDirectory(root.resolve("way"));
        Path place = Files.createDirectory(way.resolve("place"));
        setMode(way, mode);
        if (stranger) {
            giveAway(way);
        }
        int me = PosixTrust.myUid();
        if (refusal == null) {
            assertEquals(place.toRealPath(), PosixTrust.trustedFolder(place, me));
        } else {
            IOException refused = assertThrows(IOException.class, () -> PosixTrust.trustedFolder(place, me));
            assertEquals(way.toRealPath() + " " + refusal, refused.getMessage());
        }
    }

    @Test
    void linksAreFollowedOnlyWhenTheUsersAndOnlySoFar() throws IOException {
        int me = PosixTrust.myUid();
        Path target = Files.createDirectories(root.resolve("real/place"));
        Files.createFile(target.resolve("lib.so"));
        Path link = Files.createSymbolicLink(root.resolve("link"), Path.of("real"));
        assertEquals(target.toRealPath(), PosixTrust.trustedFolder(link.resolve("place"), me));
        assertEquals(target.toRealPath().resolve("lib.so"), PosixTrust.trustedFile(link.resolve("place/lib.so"), me));

        Path loop = Files.createSymbolicLink(root.resolve("loop"), Path.of("loop"));
        IOException endless = assertThrows(IOException.class, () -> PosixTrust.trustedFolder(loop, me));
        assertEquals(loop + " goes through more than 40 links", endless.getMessage());

        Files.createFile(root.resolve("file"));
        IOException file = assertThrows(IOException.class,
            () -> PosixTrust.trustedFolder(root.resolve("file/place"), me));
        assertEquals(root.toRealPath().resolve("file") + " is no folder", file.getMessage());

        assumeTrue(me == 0, "only root can give a link away");
        Files.setAttribute(link, "unix:uid", STRANGER, LinkOption.NOFOLLOW_LINKS);
        IOException theirs = assertThrows(IOException.class, () -> PosixTrust.trustedFolder(link.resolve("place"), me));
        assertEquals(root.toRealPath().resolve("link") + " is a link of user " + STRANGER + ": not followed",
            theirs.getMessage());
        Path fileLink = Files.createSymbolicLink(root.resolve("lib.so"), target.resolve("lib.so"));
        Files.setAttribute(fileLink, "unix:uid", STRANGER, LinkOption.NOFOLLOW_LINKS);
        IOException theirFile = assertThrows(IOException.class, () -> PosixTrust.trustedFile(fileLink, me));
        assertEquals(root.toRealPath().resolve("lib.so") + " is a link of user " + STRANGER + ": not followed",
            theirFile.getMessage());
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', quoteCharacter = '"', value = {
        "the user's, read-only      | r-xr-xr-x | false | false | ",
        "the user's, writable       | rwxr-xr-x | false | false | ",
        "writable by others         | rw-rw-rw- | false | false | can be written by other users (mode 666)",
        "writable by the group      | rwxrwxr-x | false | false | can be written by other users (mode 775)",
        "another user's             | r-xr-xr-x | true  | false | belongs to user " + STRANGER,
        "a folder                   | rwxr-xr-x | false | true  | is not a regular file",
    })
    void anInstalledLibraryIsTrustedOnlyWhenNoOneElseCanWriteIt(String file, String mode, boolean stranger,
            boolean folder, String refusal) throws IOException {
        Path library = root.resolve("libstereo_brimlet.so");
        if (folder) {
            Files.createDirectory(library);
        } else {
            Files.write(library, new byte[] {1, 2, 3});
        }
        setMode(library, mode);
        if (stranger) {
            giveAway(library);
        }
        int me = PosixTrust.myUid();
        if (refusal == null) {
            PosixTrust.checkInstalled(library, library, me);
        } else {
            IOException refused = assertThrows(IOException.class, () -> PosixTrust.checkInstalled(library, library, me));
            assertEquals(library + " " + refusal, refused.getMessage());
        }
    }

    @ParameterizedTest(name = "{0}")
    @CsvSource(delimiter = '|', quoteCharacter = '"', value = {
        "private                | rw------- | false | true",
        "readable by the group  | rw-r----- | false | false",
        "readable by others     | rw----r-- | false | false",
        "with a second name     | rw------- | true  | false",
    })
    void aLockFileServesOnlyWhenTheUsersAlone(String lock, String mode, boolean secondName, boolean serves)
            throws IOException {
        Path file = Files.createFile(root.resolve(".lock"));
        setMode(file, mode);
        if (secondName) {
            Files.createLink(root.resolve("other"), file);
        }
        assertEquals(serves, PosixTrust.isPrivateFile(file, false, PosixTrust.myUid()));
    }

    private static void setMode(Path path, String mode) throws IOException {
        boolean sticky = mode.endsWith("t");
        Files.setPosixFilePermissions(path, PosixFilePermissions.fromString(sticky ? mode.replace('t', 'x') : mode));
        if (sticky) {
            Files.setAttribute(path, "unix:mode", 01777);
        }
    }

    private static void giveAway(Path path) throws IOException {
        assumeTrue(PosixTrust.myUid() == 0, "only root can give a file away");
        Files.setAttribute(path, "unix:uid", STRANGER, LinkOption.NOFOLLOW_LINKS);
    }
}
