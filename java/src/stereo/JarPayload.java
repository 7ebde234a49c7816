package stereo;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HexFormat;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

/**
 * The libraries the jar carries for one platform under
 * {@code native/<platform>/}: the ones its index names, dependencies first,
 * and the name of the folder they are extracted to, the platform and the
 * SHA-256 of names and bytes, so that two versions of the jar never share
 * files.
 */
final class JarPayload {
    /** Lists the jar's libraries of one platform, dependencies first. */
    private static final String INDEX = "libraries";

    private final Map<String, byte[]> files;
    private final String folderName;

    /** files: by name, in the order they are loaded. */
    JarPayload(String platform, Map<String, byte[]> files) throws IOException {
        MessageDigest digest;
        try {
            digest = MessageDigest.getInstance("SHA-256");
        } catch (NoSuchAlgorithmException e) {
            throw new IOException(e);
        }
        for (Map.Entry<String, byte[]> file : files.entrySet()) {
            digest.update(file.getKey().getBytes(StandardCharsets.UTF_8));
            // Names and bytes apart: "ab" + "c" is not "a" + "bc".
            digest.update((byte) 0);
            digest.update(file.getValue());
        }
        this.files = Collections.unmodifiableMap(new LinkedHashMap<>(files));
        this.folderName = platform + "-" + HexFormat.of().formatHex(digest.digest());
    }

    /** The jar's own libraries for platform. */
    static JarPayload of(String platform) throws IOException {
        Map<String, byte[]> files = new LinkedHashMap<>();
        List<String> names;
        try (InputStream in = resource(platform, INDEX)) {
            names = readIndex(in, "the jar's native/" + platform + "/" + INDEX);
        }
        for (String name : names) {
            try (InputStream in = resource(platform, name)) {
                files.put(name, in.readAllBytes());
            }
        }
        return new JarPayload(platform, files);
    }

    /** The files by name, dependencies first. */
    Map<String, byte[]> files() {
        return files;
    }

    /** The folder the files are extracted to, e.g. {@code linux-x86_64-<sha-256>}. */
    String folderName() {
        return folderName;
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

    /** The library names of an index, one a line; what names, for the error when it names none. */
    static List<String> readIndex(InputStream in, String what) throws IOException {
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
            throw new IOException(what + " names no library");
        }
        return names;
    }

    private static InputStream resource(String platform, String name) throws IOException {
        String path = "/native/" + platform + "/" + name;
        InputStream in = JarPayload.class.getResourceAsStream(path);
        if (in == null) {
            throw new IOException("the jar carries no " + path.substring(1));
        }
        return in;
    }
}
