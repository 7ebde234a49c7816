package stereo;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.TimeUnit;
import java.util.jar.JarFile;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;
import java.util.zip.ZipOutputStream;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * The library and the jar check each other when the library is loaded: the
 * library reports what it is, a library of another variant, size or version
 * than the jar is refused with an UnsatisfiedLinkError naming both, and a
 * program can ask which library it got.
 */
class LibraryMatchTest {
    @TempDir Path root;

    @Test
    void theLoadedLibraryDescribesItselfAndSetsRowsAndCols() throws IOException {
        BrimletLibrary library = BrimletLibrary.loaded();
        assertEquals(TestFrames.SNAPSHOT ? "A" : "B", library.variant());
        assertEquals(TestFrames.ROWS, library.rows());
        assertEquals(TestFrames.COLS, library.cols());
        assertEquals(library.rows(), brimlet.ROWS);
        assertEquals(library.cols(), brimlet.COLS);
        // The jar's manifest is written apart from the class the check compares with.
        try (JarFile jar = new JarFile(location(brimlet.class))) {
            assertEquals(jar.getManifest().getMainAttributes().getValue("Implementation-Version"), library.version());
        } catch (URISyntaxException e) {
            throw new AssertionError(e);
        }
        // The JVM found it on java.library.path, by its link name.
        Path expected = Path.of(System.getProperty("java.library.path"), System.mapLibraryName("stereo_brimlet"));
        assertEquals(expected.toRealPath(), library.path());
        assertTrue(Set.of("reference", "sse4.1", "avx2", "avx512", "neon").contains(library.fillKernel()),
            library.fillKernel());
        assertTrue(Set.of("reference", "avx2", "avx512", "neon").contains(library.matcherKernel()),
            library.matcherKernel());
        assertEquals("", library.kernelLimit(), "no BRIMLET_KERNELS in the tests' environment");
        assertTrue(library.toString().contains(library.path().toString()), library.toString());
    }

    @Test
    void aKernelLimitIsHonouredReportedAndGivesTheSameResults() throws Exception {
        List<String> unlimited = kernelsChild(null);
        List<String> plain = kernelsChild("plain");
        List<String> unknown = kernelsChild("widest");
        assertEquals(List.of("fill reference", "matcher reference"), plain.subList(0, 2), String.join("\n", plain));
        // Grabs, depth, matches and blobs bit for bit as with the processor's fastest kernels.
        assertEquals(unlimited.subList(2, 6), plain.subList(2, 6));
        assertEquals(unlimited, unknown, "an unknown value caps nothing");
    }

    /** ChildKernels' lines, run with BRIMLET_KERNELS set to limit (null: as in this JVM, where it is unset). */
    private List<String> kernelsChild(String limit) throws Exception {
        TestFrames.Jvm jvm = TestFrames.runJvm(root, limit == null ? Map.of() : Map.of("BRIMLET_KERNELS", limit),
                List.of(), ChildKernels.class, List.of());
        assertEquals(0, jvm.exitCode(), jvm.out() + jvm.err());
        ChildRuns.assertNoNativeTrouble(new TestFrames.Child(jvm.exitCode(), jvm.out(), jvm.err(), List.of()));
        List<String> lines = jvm.out().lines().toList();
        assertEquals(6, lines.size(), jvm.out());
        return lines;
    }

    @ParameterizedTest(name = "a jar of {0}")
    @ValueSource(strings = {"another variant", "another size", "another version"})
    void aLibraryOfAnotherVariantOrVersionIsRefusedNamingBoth(String jarOf) throws Exception {
        BrimletLibrary library = BrimletLibrary.loaded();
        String jarVariant = library.variant();
        int jarRows = library.rows();
        int jarCols = library.cols();
        String jarVersion = library.version();
        switch (jarOf) {
            case "another variant" -> {
                jarVariant = jarVariant.equals("A") ? "B" : "A";
                jarRows = jarVariant.equals("A") ? 240 : 120;
                jarCols = jarVariant.equals("A") ? 320 : 160;
            }
            case "another size" -> jarRows++;
            default -> jarVersion = "9.9.9";
        }
        Path jar = jarClaiming(jarVariant, jarRows, jarCols, jarVersion);

        Path arrays = root.resolve("arrays.bin");
        ProcessBuilder builder = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-Xcheck:jni", "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", jar + java.io.File.pathSeparator + location(ChildGrab.class),
                ChildGrab.class.getName(), arrays.toString(), "false", "1")
            .directory(root.toFile()).redirectErrorStream(true);
        // The installed library is passed over for the jar's copy, extracted here.
        builder.environment().put("XDG_CACHE_HOME", root.resolve("cache").toString());
        Process child = builder.start();
        String out = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(child.waitFor(120, TimeUnit.SECONDS));
        assertNotEquals(0, child.exitValue(), out);
        assertTrue(out.contains("java.lang.UnsatisfiedLinkError: stereo_brimlet: the native library "), out);
        assertTrue(out.contains("is variant " + library.variant() + ", " + library.rows() + " x " + library.cols()
            + ", version " + library.version()), "names the library: " + out);
        assertTrue(out.contains("this jar is variant " + jarVariant + ", " + jarRows + " x " + jarCols
            + ", version " + jarVersion), "names the jar: " + out);
        assertTrue(!Files.exists(arrays) || Files.size(arrays) == 0, "no frame was returned");
        ChildRuns.assertNoNativeTrouble(new TestFrames.Child(child.exitValue(), out, "", List.of()));
    }

    @ParameterizedTest(name = "one that {0}")
    @ValueSource(strings = {"names another build", "names no build"})
    void anInstalledLibraryOfAnotherBuildIsPassedOverForTheJarsOwnCopy(String installed) throws Exception {
        // The library this build installs, its file changed only where it names its build.
        Path library = Path.of(System.getProperty("java.library.path"), System.mapLibraryName("stereo_brimlet"));
        byte[] bytes = Files.readAllBytes(library);
        String identity = "stereo_brimlet identity: " + BrimletLibrary.jarIdentity();
        String changed = installed.equals("names another build")
            ? identity.replaceFirst("version .", "version 9") : "x".repeat(identity.length());
        int at = indexOf(bytes, identity.getBytes(StandardCharsets.US_ASCII));
        assertTrue(at >= 0, "the library names its build: " + identity);
        byte[] replacement = changed.getBytes(StandardCharsets.US_ASCII);
        System.arraycopy(replacement, 0, bytes, at, replacement.length);
        Path folder = Files.createDirectories(root.resolve("installed"));
        Path other = folder.resolve(library.getFileName());
        Files.write(other, bytes);

        ProcessBuilder child = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-Xcheck:jni", "-Djava.library.path=" + folder,
                "-cp", location(brimlet.class) + java.io.File.pathSeparator + location(ChildLibrary.class),
                ChildLibrary.class.getName())
            .directory(root.toFile()).redirectErrorStream(true);
        child.environment().put("XDG_CACHE_HOME", root.resolve("cache").toString());
        Process process = child.start();
        String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertTrue(process.waitFor(120, TimeUnit.SECONDS));
        assertEquals(0, process.exitValue(), out);
        String notice = "the installed " + other + (installed.equals("names another build")
            ? " is " + changed.substring("stereo_brimlet identity: ".length()) : " does not say which build it is")
            + ", not this jar's " + BrimletLibrary.jarIdentity() + ": the jar's own copy is used";
        List<String> lines = out.lines().toList();
        assertTrue(lines.contains("stereo_brimlet: " + notice), "one line on standard error: " + out);
        assertTrue(lines.contains("path " + root.resolve("cache/stereo_brimlet")) || lines.stream().anyMatch(
            line -> line.startsWith("path " + root.resolve("cache/stereo_brimlet") + "/")), "the jar's copy: " + out);
        assertTrue(lines.contains("notice " + notice), out);
        assertTrue(lines.contains("grab " + 3 * TestFrames.ROWS * TestFrames.COLS), out);
        ChildRuns.assertNoNativeTrouble(new TestFrames.Child(process.exitValue(), out, "", List.of()));
    }

    private static int indexOf(byte[] bytes, byte[] wanted) {
        search:
        for (int at = 0; at + wanted.length <= bytes.length; at++) {
            for (int i = 0; i < wanted.length; i++) {
                if (bytes[at + i] != wanted[i]) {
                    continue search;
                }
            }
            return at;
        }
        return -1;
    }

    /** A copy of the jar in use whose build description claims the given variant, size and version. */
    private Path jarClaiming(String variant, int rows, int cols, String version) throws Exception {
        Path source = root.resolve("src/stereo/BrimletBuild.java");
        Files.createDirectories(source.getParent());
        Files.writeString(source, "package stereo;\n"
            + "final class BrimletBuild {\n"
            + "    private BrimletBuild() {}\n"
            + "    static String variant() { return \"" + variant + "\"; }\n"
            + "    static String version() { return \"" + version + "\"; }\n"
            + "    static int rows() { return " + rows + "; }\n"
            + "    static int cols() { return " + cols + "; }\n"
            + "}\n");
        Path classes = Files.createDirectories(root.resolve("classes"));
        JavaCompiler javac = ToolProvider.getSystemJavaCompiler();
        assertEquals(0, javac.run(null, null, null, "--release", "17", "-d", classes.toString(), source.toString()));
        byte[] buildClass = Files.readAllBytes(classes.resolve("stereo/BrimletBuild.class"));

        Path jar = root.resolve("claiming.jar");
        List<String> replaced = new ArrayList<>();
        try (ZipInputStream in = new ZipInputStream(Files.newInputStream(Path.of(location(brimlet.class))));
             ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(jar))) {
            for (ZipEntry entry = in.getNextEntry(); entry != null; entry = in.getNextEntry()) {
                byte[] bytes = in.readAllBytes();
                if (entry.getName().equals("stereo/BrimletBuild.class")) {
                    bytes = buildClass;
                    replaced.add(entry.getName());
                }
                out.putNextEntry(new ZipEntry(entry.getName()));
                // Through a small array: under -Xcheck:jni every step of the
                // deflater copies the whole array its input lies in.
                byte[] piece = new byte[8192];
                for (int at = 0; at < bytes.length; at += piece.length) {
                    int length = Math.min(piece.length, bytes.length - at);
                    System.arraycopy(bytes, at, piece, 0, length);
                    out.write(piece, 0, length);
                }
                out.closeEntry();
            }
        }
        assertEquals(List.of("stereo/BrimletBuild.class"), replaced);
        return jar;
    }

    private static String location(Class<?> type) throws URISyntaxException {
        return Path.of(type.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
    }
}
