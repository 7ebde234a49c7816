package stereo;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;

/**
 * The native library this process runs {@link brimlet} and
 * {@link StereoCamera} with, as the library itself reports it: its variant,
 * rectified size and version, the file it was loaded from, and the
 * colour-fill kernel it chose for this processor.
 *
 * <p>When the library is loaded, the jar compares the variant, size and
 * version the library reports with its own; a library of another variant,
 * size or version (one left on {@code java.library.path} by another
 * installation, say) is refused with an {@link UnsatisfiedLinkError} naming
 * both, before any frame is grabbed. {@link brimlet#ROWS} and
 * {@link brimlet#COLS} are the loaded library's own.
 */
public final class BrimletLibrary {
    private static final BrimletLibrary LOADED = BrimletLoader.load();

    private final String variant;
    private final int rows;
    private final int cols;
    private final String version;
    private final String fillKernel;
    private final Path path;

    private BrimletLibrary(String variant, int rows, int cols, String version, String fillKernel, Path path) {
        this.variant = variant;
        this.rows = rows;
        this.cols = cols;
        this.version = version;
        this.fillKernel = fillKernel;
        this.path = path;
    }

    /**
     * The library in use, loaded on first use of this class (or of
     * {@link brimlet} or {@link StereoCamera}).
     *
     * @return the loaded library's description
     * @throws UnsatisfiedLinkError when no matching library can be loaded
     */
    public static BrimletLibrary loaded() {
        return LOADED;
    }

    /** @return {@code "A"} (240 x 320, snapshots) or {@code "B"} (120 x 160, no snapshots) */
    public String variant() {
        return variant;
    }

    /** @return the rows of every frame the library returns */
    public int rows() {
        return rows;
    }

    /** @return the columns of every frame the library returns */
    public int cols() {
        return cols;
    }

    /** @return the library's version, such as {@code 0.1.0} */
    public String version() {
        return version;
    }

    /**
     * @return the colour-fill kernel the library runs on this processor:
     *     {@code reference}, {@code sse4.1}, {@code avx2}, {@code avx512} or
     *     {@code neon}
     */
    public String fillKernel() {
        return fillKernel;
    }

    /**
     * @return the library file: an installed one as the JVM found it, or the
     *     jar's copy in the user's cache whose bytes were checked and loaded
     */
    public Path path() {
        return path;
    }

    @Override
    public String toString() {
        return "stereo_brimlet " + version + ", variant " + variant + " (" + rows + " x " + cols + "), fill kernel "
            + fillKernel + ", from " + path;
    }

    /** The library's account of itself: variant, rows, cols, version, kernel and path, tab-separated. */
    private static native byte[] nativeDescribe();

    /**
     * Asks the library just loaded what it is and refuses it unless it is
     * what this jar was built with.
     *
     * @param loadedFrom the file the library was loaded from, or null to take
     *     the library's own word for it
     */
    static BrimletLibrary describeAndCheck(Path loadedFrom) {
        String jar = "variant " + BrimletBuild.variant() + ", " + BrimletBuild.rows() + " x " + BrimletBuild.cols()
            + ", version " + BrimletBuild.version();
        byte[] bytes;
        try {
            bytes = nativeDescribe();
        } catch (UnsatisfiedLinkError e) {
            // A library from before the check, which cannot describe itself.
            UnsatisfiedLinkError error = new UnsatisfiedLinkError("stereo_brimlet: the loaded native library "
                + "cannot say what it is (" + e.getMessage() + "); this jar needs " + jar);
            error.initCause(e);
            throw error;
        }
        String[] fields = new String(bytes, nativeCharset()).split("\t", 6);
        if (fields.length != 6 || !fields[1].matches("[0-9]{1,9}") || !fields[2].matches("[0-9]{1,9}")) {
            throw new UnsatisfiedLinkError("stereo_brimlet: the loaded native library describes itself "
                + "unreadably; this jar needs " + jar);
        }
        Path path = loadedFrom != null ? loadedFrom : Path.of(fields[5]);
        BrimletLibrary library = new BrimletLibrary(fields[0], Integer.parseInt(fields[1]),
            Integer.parseInt(fields[2]), fields[3], fields[4], path);
        if (!library.variant.equals(BrimletBuild.variant()) || library.rows != BrimletBuild.rows()
            || library.cols != BrimletBuild.cols() || !library.version.equals(BrimletBuild.version())) {
            throw new UnsatisfiedLinkError("stereo_brimlet: the native library " + path + " is variant "
                + library.variant + ", " + library.rows + " x " + library.cols + ", version " + library.version
                + ", but this jar is " + jar + "; use the library built with this jar");
        }
        return library;
    }

    /** How the JVM encodes file names; the path is the file system's bytes. */
    private static Charset nativeCharset() {
        try {
            return Charset.forName(System.getProperty("sun.jnu.encoding", "UTF-8"));
        } catch (IllegalArgumentException e) {
            return StandardCharsets.UTF_8;
        }
    }
}
