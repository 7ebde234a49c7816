import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.concurrent.TimeUnit;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;
import java.util.zip.ZipOutputStream;

/**
 * The jar used alone: {@code java -cp stereo-brimlet.jar:. App} in a folder
 * holding nothing but a copy of the jar and the program, with no library path
 * and no environment setting.  Checks where the native library comes from,
 * that it is extracted once into a private, content-addressed folder, that
 * several JVMs may start at once, that a damaged extraction is replaced, that
 * two versions of the jar never share files, that a folder not truly the
 * user's is refused, and that an installed library still wins.
 *
 * <pre>java JarAloneCheck JAR JAVA_HOME ROWS COLS INSTALLED_LIBRARY_DIR WORK_DIR</pre>
 */
public final class JarAloneCheck {
    private static final String APP = """
        import java.nio.file.Files;
        import java.nio.file.Path;
        import stereo.brimlet;

        public class App {
            public static void main(String[] args) throws Exception {
                int[] rgb = new brimlet().cppGrabImage(null, false, 1);
                System.out.println("frame " + brimlet.ROWS + " x " + brimlet.COLS + " " + rgb.length);
                for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
                    if (line.contains("/libstereo_brimlet.so")) {
                        System.out.println("loaded " + line.substring(line.indexOf('/')));
                        break;
                    }
                }
            }
        }
        """;

    private static Path java;
    private static String expectedFrame;
    private static int failures;

    public static void main(String[] args) throws Exception {
        Path jar = Path.of(args[0]);
        Path jdk = Path.of(args[1]);
        java = jdk.resolve("bin/java");
        int rows = Integer.parseInt(args[2]);
        int cols = Integer.parseInt(args[3]);
        expectedFrame = "frame " + rows + " x " + cols + " " + 3 * rows * cols;
        Path installed = Path.of(args[4]);
        Path work = Path.of(args[5]);
        deleteTree(work);

        Path app = Files.createDirectories(work.resolve("app"));
        Files.copy(jar, app.resolve("stereo-brimlet.jar"));
        Files.writeString(app.resolve("App.java"), APP);
        run(app, List.of(jdk.resolve("bin/javac").toString(), "-cp", "stereo-brimlet.jar", "App.java"), "");

        // First start: extracted into ~/.cache/stereo_brimlet/<platform>-<sha256>.
        Path home = work.resolve("home");
        Path cache = home.resolve(".cache/stereo_brimlet");
        Path loaded = grab(app, home, List.of());
        check(loaded.startsWith(cache), "the library was loaded from " + loaded + ", not from " + cache);
        Path folder = loaded.getParent();
        check(folder.getParent().equals(cache), "extracted into " + folder + ", not directly under " + cache);
        check(folder.getFileName().toString().matches("linux-[a-z0-9_]+-[0-9a-f]{64}"),
            "folder name " + folder.getFileName() + " is not <platform>-<sha256>");
        check(PosixFilePermissions.toString(Files.getPosixFilePermissions(cache)).equals("rwx------"),
            cache + " is not private: " + PosixFilePermissions.toString(Files.getPosixFilePermissions(cache)));
        check(entriesOf(cache).equals(List.of(folder.getFileName().toString())),
            "expected one folder in " + cache + ", found " + entriesOf(cache));
        for (String name : List.of("libPGRFlyCapture.so", "libtriclops.so", "libstereo_brimlet.so")) {
            check(Files.isRegularFile(folder.resolve(name)), name + " was not extracted");
        }

        // Second start: the same files, not written again.
        Object inode = Files.getAttribute(loaded, "unix:ino");
        check(grab(app, home, List.of()).equals(loaded), "the second start loaded another file");
        check(Files.getAttribute(loaded, "unix:ino").equals(inode), "the second start extracted again");

        // A damaged extraction is replaced, never loaded.
        Path triclops = folder.resolve("libtriclops.so");
        byte[] good = Files.readAllBytes(triclops);
        Files.setPosixFilePermissions(triclops, PosixFilePermissions.fromString("rw-------"));
        Files.write(triclops, new byte[] {1, 2, 3}, StandardOpenOption.TRUNCATE_EXISTING);
        check(grab(app, home, List.of()).equals(loaded), "after damage the library came from elsewhere");
        check(Arrays.equals(Files.readAllBytes(triclops), good), "the damaged file was not replaced");
        check(entriesOf(cache).equals(List.of(folder.getFileName().toString())),
            "damage left " + entriesOf(cache) + " in " + cache);

        // Four JVMs starting at once on an empty cache.
        Path crowdHome = work.resolve("crowd");
        List<Process> crowd = new ArrayList<>();
        for (int i = 0; i < 4; i++) {
            crowd.add(start(app, crowdHome, List.of(), work.resolve("crowd-" + i + ".txt")));
        }
        for (int i = 0; i < crowd.size(); i++) {
            Path out = work.resolve("crowd-" + i + ".txt");
            check(crowd.get(i).waitFor(120, TimeUnit.SECONDS) && crowd.get(i).exitValue() == 0,
                "JVM " + i + " of four starting at once failed:\n" + Files.readString(out));
            check(Files.readString(out).contains(expectedFrame), "JVM " + i + " of four: " + Files.readString(out));
        }
        Path crowdCache = crowdHome.resolve(".cache/stereo_brimlet");
        check(entriesOf(crowdCache).equals(List.of(folder.getFileName().toString())),
            "four JVMs at once left " + entriesOf(crowdCache) + " in " + crowdCache);

        // Another version of the jar (one library differs) gets a folder of its own.
        Path other = Files.createDirectories(work.resolve("other"));
        alteredCopy(app.resolve("stereo-brimlet.jar"), other.resolve("stereo-brimlet.jar"));
        Files.copy(app.resolve("App.class"), other.resolve("App.class"));
        Path otherLoaded = grab(other, home, List.of());
        check(otherLoaded.startsWith(cache) && !otherLoaded.getParent().equals(folder),
            "the altered jar loaded " + otherLoaded + ", sharing " + folder);
        check(grab(app, home, List.of()).equals(loaded), "the first jar's files changed after the second jar ran");

        // A cache folder that is a link elsewhere is refused; the temporary folder serves instead.
        Path trapHome = work.resolve("trap");
        Files.createDirectories(trapHome.resolve(".cache"));
        Path elsewhere = Files.createDirectories(work.resolve("elsewhere"));
        Files.createSymbolicLink(trapHome.resolve(".cache/stereo_brimlet"), elsewhere);
        Path tmp = Files.createDirectories(work.resolve("tmp"));
        Path trapped = grab(app, trapHome, List.of("-Djava.io.tmpdir=" + tmp));
        check(trapped.startsWith(tmp) && trapped.getParent().getParent().getFileName().toString()
            .startsWith("stereo_brimlet-"), "with ~/.cache/stereo_brimlet a link, the library came from " + trapped);
        check(entriesOf(elsewhere).isEmpty(), "files were written through the link: " + entriesOf(elsewhere));

        // An installed library (on java.library.path) wins, and nothing is extracted.
        Path cleanHome = work.resolve("installed");
        Path fromInstalled = grab(app, cleanHome, List.of("-Djava.library.path=" + installed));
        check(fromInstalled.getParent().equals(installed.toRealPath()),
            "with an installed library the JVM loaded " + fromInstalled);
        check(!Files.exists(cleanHome.resolve(".cache")), "the jar extracted although a library was installed");

        if (failures > 0) {
            System.out.println(failures + " check(s) failed");
            System.exit(1);
        }
        System.out.println("the jar alone loads its own library: all checks passed");
    }

    /** Runs App with the given home folder and returns the library file it loaded. */
    private static Path grab(Path folder, Path home, List<String> options) throws Exception {
        List<String> command = new ArrayList<>(List.of(java.toString(), "-Xcheck:jni", "-Duser.home=" + home));
        command.addAll(options);
        command.addAll(List.of("-cp", "stereo-brimlet.jar:.", "App"));
        String out = run(folder, command, expectedFrame);
        int at = out.indexOf("loaded ");
        if (at < 0) {
            throw new AssertionError("App printed no loaded library:\n" + out);
        }
        // The line alone: a sanitizer runtime may print its summary after it.
        String rest = out.substring(at + "loaded ".length());
        int end = rest.indexOf('\n');
        return Path.of((end < 0 ? rest : rest.substring(0, end)).strip());
    }

    private static Process start(Path folder, Path home, List<String> options, Path output) throws IOException {
        List<String> command = new ArrayList<>(List.of(java.toString(), "-Xcheck:jni", "-Duser.home=" + home));
        command.addAll(options);
        command.addAll(List.of("-cp", "stereo-brimlet.jar:.", "App"));
        return new ProcessBuilder(command).directory(folder.toFile()).redirectErrorStream(true)
            .redirectOutput(output.toFile()).start();
    }

    private static String run(Path folder, List<String> command, String expected) throws Exception {
        Process process = new ProcessBuilder(command).directory(folder.toFile()).redirectErrorStream(true).start();
        String out = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        if (process.waitFor() != 0 || !out.contains(expected) || out.contains("WARNING in native method")
            || out.contains("FATAL ERROR in native method") || out.contains("A fatal error has been detected")) {
            throw new AssertionError(String.join(" ", command) + " failed (" + process.exitValue() + "):\n" + out);
        }
        return out;
    }

    /** A copy of the jar whose libtriclops.so has one byte more (it still loads). */
    private static void alteredCopy(Path from, Path to) throws IOException {
        try (ZipInputStream in = new ZipInputStream(Files.newInputStream(from));
             ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(to))) {
            for (ZipEntry entry = in.getNextEntry(); entry != null; entry = in.getNextEntry()) {
                byte[] bytes = in.readAllBytes();
                out.putNextEntry(new ZipEntry(entry.getName()));
                out.write(bytes);
                if (entry.getName().endsWith("/libtriclops.so")) {
                    out.write(0);
                }
                out.closeEntry();
            }
        }
    }

    private static List<String> entriesOf(Path folder) throws IOException {
        try (Stream<Path> entries = Files.list(folder)) {
            return entries.map(path -> path.getFileName().toString()).sorted().toList();
        }
    }

    private static void check(boolean condition, String failure) {
        if (!condition) {
            failures++;
            System.out.println("FAILED: " + failure);
        }
    }

    private static void deleteTree(Path folder) throws IOException {
        if (!Files.exists(folder)) {
            return;
        }
        try (Stream<Path> paths = Files.walk(folder)) {
            for (Path path : paths.sorted(Comparator.reverseOrder()).toList()) {
                Files.delete(path);
            }
        }
    }

    private JarAloneCheck() {}
}
