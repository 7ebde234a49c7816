package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * A removal takes what it is given and nothing beyond: never through a link,
 * a set-aside folder made private first, and a tree too deep left and said.
 */
class TreeRemovalTest {
    @TempDir Path root;

    @AfterEach
    void forgetLeftovers() {
        TreeRemoval.sayLeftovers();
    }

    @Test
    void aTreeGoesButNotWhatItsLinksLeadTo() throws IOException {
        Path outside = Files.createDirectories(root.resolve("outside"));
        Path kept = Files.writeString(outside.resolve("kept"), "kept");
        Path tree = Files.createDirectories(root.resolve("tree/a/b"));
        Files.writeString(tree.resolve("file"), "x");
        Files.createSymbolicLink(root.resolve("tree/a/to-outside"), outside);
        Files.createSymbolicLink(root.resolve("tree/a/b/to-kept"), kept);
        Files.setPosixFilePermissions(root.resolve("tree/a"), PosixFilePermissions.fromString("r-x------"));

        TreeRemoval.deleteTree(root.resolve("tree"));
        assertFalse(Files.exists(root.resolve("tree"), LinkOption.NOFOLLOW_LINKS));
        assertEquals("kept", Files.readString(kept));
        assertEquals("", TreeRemoval.leftoversSaid());
    }

    @Test
    void whatIsSetAsideIsMadePrivateAndRemoved() throws IOException {
        Path planted = Files.createDirectories(root.resolve("place/inner"));
        Files.writeString(planted.resolve("theirs"), "x");
        Files.setPosixFilePermissions(root.resolve("place"), PosixFilePermissions.fromString("rwxrwxrwx"));
        Path aside = root.resolve(".damaged-1");

        TreeRemoval.setAside(root.resolve("place"), aside);
        assertFalse(Files.exists(root.resolve("place"), LinkOption.NOFOLLOW_LINKS));
        assertFalse(Files.exists(aside, LinkOption.NOFOLLOW_LINKS));
        // Nothing there: nothing to do, and nothing said.
        TreeRemoval.setAside(root.resolve("place"), aside);
        assertEquals("", TreeRemoval.leftoversSaid());
    }

    @Test
    void aTreeTooDeepIsLeftAndSaid() throws IOException {
        Path deepest = root.resolve("deep");
        for (int depth = 0; depth < TreeRemoval.REMOVAL_DEPTH + 6; depth++) {
            deepest = deepest.resolve("d");
        }
        Files.createDirectories(deepest);

        TreeRemoval.deleteTree(root.resolve("deep"));
        assertTrue(Files.isDirectory(root.resolve("deep")), "what the removal could not reach stays");
        String said = TreeRemoval.leftoversSaid();
        assertTrue(said.startsWith("; left " + root.resolve("deep") + " ("), said);
        assertTrue(said.contains("a tree deeper than 64 folders"), said);
    }
}
