package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The two properties a user sets to choose: -Dstereo_brimlet.library loads
 * exactly that file or refuses it with the reason, never another library;
 * -Dstereo_brimlet.tmpdir is where the jar's copy goes, checked like any
 * place, and the cache is then left alone.
 */
class LoaderPropertiesTest {
    private static final String LIBRARY = System.mapLibraryName("stereo_brimlet");

    @TempDir Path root;
    /** The build's own library: this jar's build, the one a fallback would find. */
    private Path built;

    @BeforeEach
    void findTheBuildsLibrary() {
        built = Path.of(System.getProperty("java.library.path"), LIBRARY);
    }

    @Test
    void theNamedLibraryIsLoadedAndNoOtherIsLookedFor() throws Exception {
        Child child = run(List.of("-Dstereo_brimlet.library=" + built), root.resolve("empty"));
        assertEquals(0, child.exitCode, child.out);
        assertTrue(child.out.lines().toList().contains("path " + built.toRealPath()), child.out);
        assertTrue(child.out.lines().toList().contains("notice "), child.out);
        assertTrue(child.out.lines().toList().contains("grab " + 3 * TestFrames.ROWS * TestFrames.COLS), child.out);
        assertFalse(Files.exists(root.resolve("cache/stereo_brimlet")), "the jar's copy was not needed");
    }

    /** A named library the checks refuse: the error says why, and nothing else is loaded instead. */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"of another build", "of no build", "missing", "writable by others", "of another user",
        "in a folder others can change", "a link of another user's", "a folder", "empty"})
    void aNamedLibraryThatFailsACheckIsRefusedWithTheReason(String named) throws Exception {
        Path folder = Files.createDirectories(root.resolve("named"));
        Path library = folder.resolve(LIBRARY);
        // As the checks name it: found through the real folders.
        Path real = folder.toRealPath().resolve(LIBRARY);
        String reason;
        switch (named) {
            case "of another build", "of no build" -> {
                String identity = BrimletLibrary.jarIdentity();
                String other = identity.replaceFirst("version .", "version 9");
                boolean another = named.equals("of another build");
                // No build named: the whole line gone, its mark too.
                Files.write(library, withIdentityLine(another ? "stereo_brimlet identity: " + other
                    : "x".repeat("stereo_brimlet identity: ".length() + identity.length())));
                reason = (another ? " is " + other : " does not say which build it is") + ", not this jar's " + identity;
            }
            case "missing" -> reason = " cannot be used: NoSuchFileException " + real;
            case "writable by others" -> {
                Files.copy(built, library);
                Files.setPosixFilePermissions(library, PosixFilePermissions.fromString("rwxrwxrw-"));
                reason = " cannot be used: " + real + " can be written by other users (mode 776)";
            }
            case "of another user" -> {
                assumeTrue(PosixTrust.myUid() == 0, "only root can give a file away");
                Files.copy(built, library);
                Files.setAttribute(library, "unix:uid", 54321, LinkOption.NOFOLLOW_LINKS);
                reason = " cannot be used: " + real + " belongs to user 54321";
            }
            case "in a folder others can change" -> {
                Files.copy(built, library);
                Files.setPosixFilePermissions(folder, PosixFilePermissions.fromString("rwxrwxrwx"));
                reason = " cannot be used: " + folder.toRealPath() + " can be changed by other users (mode 777)";
            }
            case "a link of another user's" -> {
                assumeTrue(PosixTrust.myUid() == 0, "only root can give a link away");
                Files.createSymbolicLink(library, built);
                Files.setAttribute(library, "unix:uid", 54321, LinkOption.NOFOLLOW_LINKS);
                reason = " cannot be used: " + real + " is a link of user 54321: "
                    + "not followed";
            }
            case "a folder" -> {
                Files.createDirectory(library);
                reason = " cannot be used: " + real + " is not a regular file";
            }
            default -> {
                library = Path.of("");
                reason = " cannot be used: names no file";
            }
        }
        // The build's library on java.library.path: a fallback would load it without a word.
        Child child = run(List.of("-Dstereo_brimlet.library=" + library), built.getParent());
        assertNotEquals(0, child.exitCode, child.out);
        assertTrue(child.out.contains("java.lang.UnsatisfiedLinkError: cannot load stereo_brimlet: "
            + "-Dstereo_brimlet.library=" + library + reason + "; no other library is tried"), child.out);
        assertFalse(child.out.contains("\npath "), "no library loaded: " + child.out);
        ChildRuns.assertNoNativeTrouble(new TestFrames.Child(child.exitCode, child.out, "", List.of()));
    }

    @Test
    void theJarsCopyGoesToTheNamedTmpdirAndNotToTheCache() throws Exception {
        Path tmpdir = Files.createDirectories(root.resolve("tmp"));
        // Someone else's folder where the copy's place goes is set aside, never used.
        Path place = Files.createDirectories(tmpdir.resolve("stereo_brimlet-" + System.getProperty("user.name")));
        Files.writeString(place.resolve("planted"), "theirs");
        Files.setPosixFilePermissions(place, PosixFilePermissions.fromString("rwxrwxrwx"));

        Child child = run(List.of("-Dstereo_brimlet.tmpdir=" + tmpdir), root.resolve("empty"));
        assertEquals(0, child.exitCode, child.out);
        String copy = "path " + place.toRealPath() + "/";
        assertTrue(child.out.lines().anyMatch(line -> line.startsWith(copy)
            && line.endsWith("/" + LIBRARY)), child.out);
        assertFalse(Files.exists(place.resolve("planted")), "the planted folder was set aside");
        assertEquals("rwx------", PosixFilePermissions.toString(Files.getPosixFilePermissions(place)));
        assertFalse(Files.exists(root.resolve("cache")), "the cache is not tried");
    }

    /** A tmpdir others can change, or one the user did not name absolutely, is refused with the reason. */
    @ParameterizedTest(name = "{0}")
    @ValueSource(strings = {"writable by others", "relative"})
    void aTmpdirThatCannotBeTrustedIsRefusedAndTheCacheNotUsedInstead(String tmpdir) throws Exception {
        Path folder = Files.createDirectories(root.resolve("tmp"));
        String named;
        String reason;
        if (tmpdir.equals("relative")) {
            named = "tmp";
            reason = "the jar's own for " + JarPayload.platform() + " failed: -Dstereo_brimlet.tmpdir=tmp is not an "
                + "absolute path";
        } else {
            Files.setPosixFilePermissions(folder, PosixFilePermissions.fromString("rwxrwxrwx"));
            named = folder.toString();
            reason = folder.toRealPath() + " can be changed by other users (mode 777)";
        }
        Child child = run(List.of("-Dstereo_brimlet.tmpdir=" + named), root.resolve("empty"));
        assertNotEquals(0, child.exitCode, child.out);
        assertTrue(child.out.contains("java.lang.UnsatisfiedLinkError: cannot load stereo_brimlet: "), child.out);
        assertTrue(child.out.contains(reason), child.out);
        assertFalse(Files.exists(root.resolve("cache")), "the cache is not used instead");
        try (var entries = Files.list(folder)) {
            assertEquals(List.of(), entries.toList(), "nothing put in the refused folder");
        }
    }

    /** The build's library with its identity line replaced by text of the same length. */
    private byte[] withIdentityLine(String text) throws IOException {
        byte[] bytes = Files.readAllBytes(built);
        byte[] line = ("stereo_brimlet identity: " + BrimletLibrary.jarIdentity()).getBytes(StandardCharsets.US_ASCII);
        byte[] replacement = text.getBytes(StandardCharsets.US_ASCII);
        assertEquals(line.length, replacement.length);
        search:
        for (int at = 0; at + line.length <= bytes.length; at++) {
            for (int i = 0; i < line.length; i++) {
                if (bytes[at + i] != line[i]) {
                    continue search;
                }
            }
            System.arraycopy(replacement, 0, bytes, at, replacement.length);
            return bytes;
        }
        throw new AssertionError("the library names its build");
    }

    /** The outcome of a child JVM, its two streams as one. */
    private static final class Child {
        final int exitCode;
        final String out;

        Child(int exitCode, String out) {
            this.exitCode = exitCode;
            this.out = out;
        }
    }

    /**
     * ChildLibrary in a JVM of its own, in root, with options, libraryPath as
     * java.library.path and a cache in root (made only when used).
     */
    private Child run(List<String> options, Path libraryPath) throws IOException, InterruptedException,
            URISyntaxException {
        List<String> command = new ArrayList<>(List.of(
            Path.of(System.getProperty("java.home"), "bin", "java").toString(), "-Xcheck:jni",
            "-Djava.library.path=" + libraryPath));
        command.addAll(options);
        command.addAll(List.of("-cp", location(brimlet.class) + java.io.File.pathSeparator + location(ChildLibrary.class),
            ChildLibrary.class.getName()));
        ProcessBuilder builder = new ProcessBuilder(command).directory(root.toFile()).redirectErrorStream(true);
        builder.environment().put("XDG_CACHE_HOME", root.resolve("cache").toString());
        Process process = builder.start();
        String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(process.waitFor(120, TimeUnit.SECONDS));
        return new Child(process.exitValue(), out);
    }

    private static String location(Class<?> type) throws URISyntaxException {
        return Path.of(type.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }
}
