package stereo;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryNotEmptyException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.PosixFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.nio.file.attribute.UserPrincipal;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.HexFormat;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Set;
import java.util.UUID;
import java.util.stream.Stream;

/**
 * Loads the native library: an installed {@code stereo_brimlet} (found on
 * {@code java.library.path}) when there is one, otherwise the copy this jar
 * carries for the running platform under {@code native/<os>-<arch>/}.
 *
 * <p>The jar's copy is extracted once into a private folder (mode 0700, owned
 * by the user) named after the SHA-256 of what is extracted, so two versions
 * of the jar never share files. Several JVMs may start at once: each writes
 * into a temporary folder of its own and renames it into place, and whatever
 * is found in place is compared with the jar's bytes before it is loaded.
 */
final class BrimletLoader {
    private static final String LIBRARY = "stereo_brimlet";
    /** Lists the jar's libraries of one platform, dependencies first. */
    private static final String INDEX = "libraries";
    private static final Set<PosixFilePermission> PRIVATE = PosixFilePermissions.fromString("rwx------");
    private static final Set<PosixFilePermission> READ_ONLY = PosixFilePermissions.fromString("r-x------");

    private BrimletLoader() {}

    static void load() {
        UnsatisfiedLinkError notInstalled;
        try {
            System.loadLibrary(LIBRARY);
            return;
        } catch (UnsatisfiedLinkError e) {
            notInstalled = e;
        }
        try {
            Path folder = extract(platform());
            for (String name : readIndex(platform())) {
                System.load(folder.resolve(name).toString());
            }
        } catch (IOException | RuntimeException | UnsatisfiedLinkError e) {
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("cannot load " + LIBRARY
                + ": none installed (" + notInstalled.getMessage() + "), and the jar's own for "
                + platform() + " failed: " + e.getMessage());
            error.initCause(e);
            throw error;
        }
    }

    /** The jar's folder name for this platform, e.g. {@code linux-x86_64}. */
    static String platform() {
        String os = System.getProperty("os.name", "").toLowerCase(Locale.ROOT).replace(" ", "");
        String arch = System.getProperty("os.arch", "").toLowerCase(Locale.ROOT);
        arch = switch (arch) {
            case "amd64", "x86_64" -> "x86_64";
            case "arm64", "aarch64" -> "aarch64";
            default -> arch;
        };
        return os + "-" + arch;
    }

    private static List<String> readIndex(String platform) throws IOException {
        try (InputStream in = resource(platform, INDEX)) {
            List<String> names = new ArrayList<>();
            BufferedReader reader = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8));
            for (String line = reader.readLine(); line != null; line = reader.readLine()) {
                line = line.strip();
                // Plain file names only: nothing may land outside the folder.
                if (!line.isEmpty() && !line.contains("/") && !line.startsWith(".")) {
                    names.add(line);
                }
            }
            if (names.isEmpty()) {
                throw new IOException("the jar's native/" + platform + "/" + INDEX + " names no library");
            }
            return names;
        }
    }

    private static InputStream resource(String platform, String name) throws IOException {
        String path = "/native/" + platform + "/" + name;
        InputStream in = BrimletLoader.class.getResourceAsStream(path);
        if (in == null) {
            throw new IOException("the jar carries no " + path.substring(1));
        }
        return in;
    }

    /** Extracts the platform's libraries, once, and returns their folder. */
    private static Path extract(String platform) throws IOException {
        Map<String, byte[]> files = new LinkedHashMap<>();
        MessageDigest digest;
        try {
            digest = MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException e) {
            throw new IOException(e);
        }
        for (String name : readIndex(platform)) {
            byte[] bytes;
            try (InputStream in = resource(platform, name)) {
                bytes = in.readAllBytes();
            }
            files.put(name, bytes);
            digest.update(name.getBytes(StandardCharsets.UTF_8));
            digest.update((byte) 0);
            digest.update(bytes);
        }
        Path root = privateRoot();
        Path target = root.resolve(platform + "-" + HexFormat.of().formatHex(digest.digest()));
        for (int attempt = 0; attempt < 5; attempt++) {
            if (Files.isDirectory(target, LinkOption.NOFOLLOW_LINKS)) {
                if (holds(target, files)) {
                    return target;
                }
                // Damaged (a full disk, a hand edit): set aside, never loaded.
                Path aside = root.resolve(".damaged-" + UUID.randomUUID());
                try {
                    Files.move(target, aside, StandardCopyOption.ATOMIC_MOVE);
                } catch (NoSuchFileException e) {
                    // Another JVM set it aside first.
                }
                deleteTree(aside);
                continue;
            }
            Path staging = Files.createTempDirectory(root, ".extracting-",
                PosixFilePermissions.asFileAttribute(PRIVATE));
            try {
                for (Map.Entry<String, byte[]> file : files.entrySet()) {
                    Path path = staging.resolve(file.getKey());
                    Files.write(path, file.getValue(), StandardOpenOption.CREATE_NEW, StandardOpenOption.WRITE,
                        StandardOpenOption.SYNC);
                    Files.setPosixFilePermissions(path, READ_ONLY);
                }
                if (!holds(staging, files)) {
                    throw new IOException("the files written to " + staging + " differ from the jar's");
                }
                try {
                    Files.move(staging, target, StandardCopyOption.ATOMIC_MOVE);
                    return target;
                } catch (FileAlreadyExistsException | DirectoryNotEmptyException e) {
                    // Another JVM was first; check what it put there.
                } catch (FileSystemException e) {
                    if (!Files.isDirectory(target, LinkOption.NOFOLLOW_LINKS)) {
                        throw e;
                    }
                }
            } finally {
                deleteTree(staging);
            }
        }
        throw new IOException("could not set up " + target);
    }

    /** Whether the folder holds exactly the jar's bytes under each name. */
    private static boolean holds(Path folder, Map<String, byte[]> files) throws IOException {
        for (Map.Entry<String, byte[]> file : files.entrySet()) {
            Path path = folder.resolve(file.getKey());
            if (!Files.isRegularFile(path, LinkOption.NOFOLLOW_LINKS)
                || Files.size(path) != file.getValue().length
                || !Arrays.equals(Files.readAllBytes(path), file.getValue())) {
                return false;
            }
        }
        return true;
    }

    /**
     * The user's folder for extracted libraries: {@code ~/.cache/stereo_brimlet},
     * or {@code <java.io.tmpdir>/stereo_brimlet-<user>} where the home folder
     * cannot be used.
     */
    private static Path privateRoot() throws IOException {
        List<Path> candidates = new ArrayList<>();
        String home = System.getProperty("user.home", "");
        if (!home.isEmpty() && !home.equals("?")) {
            candidates.add(Path.of(home, ".cache", "stereo_brimlet"));
        }
        candidates.add(Path.of(System.getProperty("java.io.tmpdir"),
            "stereo_brimlet-" + System.getProperty("user.name", "user")));
        IOException failure = null;
        for (Path candidate : candidates) {
            try {
                return privateFolder(candidate);
            } catch (IOException e) {
                if (failure == null) {
                    failure = e;
                } else {
                    failure.addSuppressed(e);
                }
            }
        }
        throw failure;
    }

    /** Creates the folder, or accepts it only when it is a real folder of this user; then makes it 0700. */
    private static Path privateFolder(Path folder) throws IOException {
        if (!Files.exists(folder, LinkOption.NOFOLLOW_LINKS)) {
            Files.createDirectories(folder.getParent());
            try {
                Files.createDirectory(folder, PosixFilePermissions.asFileAttribute(PRIVATE));
            } catch (FileAlreadyExistsException e) {
                // Another JVM created it; checked below like any existing one.
            }
        }
        PosixFileAttributes attributes =
            Files.readAttributes(folder, PosixFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
        if (!attributes.isDirectory()) {
            throw new IOException(folder + " is not a folder");
        }
        // This user's identity: the owner of a file it has just created (which
        // fails, as it should, in a folder of someone else's that is closed).
        Path probe = Files.createTempFile(folder, ".owner-", "");
        UserPrincipal me;
        try {
            me = Files.getOwner(probe);
        } finally {
            Files.deleteIfExists(probe);
        }
        if (!attributes.owner().equals(me)) {
            throw new IOException(folder + " belongs to " + attributes.owner().getName() + ", not to " + me.getName());
        }
        if (!attributes.permissions().equals(PRIVATE)) {
            Files.setPosixFilePermissions(folder, PRIVATE);
        }
        return folder;
    }

    private static void deleteTree(Path folder) {
        if (!Files.exists(folder, LinkOption.NOFOLLOW_LINKS)) {
            return;
        }
        try (Stream<Path> paths = Files.walk(folder)) {
            paths.sorted(Comparator.reverseOrder()).forEach(path -> {
                try {
                    Files.deleteIfExists(path);
                } catch (IOException e) {
                    // Best effort: a leftover temporary folder does no harm.
                }
            });
        } catch (IOException e) {
            // As above.
        }
    }
}
