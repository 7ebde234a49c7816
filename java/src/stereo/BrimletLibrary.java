package stereo;

import java.nio.charset.Charset;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;

/**
 * The native library this process runs {@link brimlet} and
 * {@link StereoCamera} with, as the library itself reports it: its variant,
 * rectified size and version, the file it was loaded from, and the vector
 * kernels it chose for this processor.
 *
 * <p>The kernels are the fastest the processor runs, checked when they are
 * first used, never when the library loads: the library runs on any x86-64
 * or AArch64 processor. The environment variable {@code BRIMLET_KERNELS}
 * lowers the limit for the whole process, to compare results or to measure:
 * {@code plain} (the plain loops every kernel is checked against), then on
 * x86-64 {@code sse4.1}, {@code avx2} or {@code avx512}, on AArch64
 * {@code neon}. It never raises it: a kernel the processor lacks is never
 * chosen. An unknown value sets no limit, and {@link #kernelLimit()} says
 * so.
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
    private final String matcherKernel;
    private final String kernelLimit;
    private final Path path;
    private final String notice;

    private BrimletLibrary(String[] fields, Path path, String notice) {
        this.variant = fields[0];
        this.rows = Integer.parseInt(fields[1]);
        this.cols = Integer.parseInt(fields[2]);
        this.version = fields[3];
        this.fillKernel = fields[4];
        this.matcherKernel = fields[5];
        this.kernelLimit = fields[6];
        this.path = path;
        this.notice = notice;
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
     * @return the kernels {@link StereoMatcher} and depth streams run on this
     *     processor for the widest disparity ranges: {@code reference},
     *     {@code avx2}, {@code avx512} or {@code neon} (ranges of 32 or fewer
     *     take {@code avx512/256} where {@code avx512} runs)
     */
    public String matcherKernel() {
        return matcherKernel;
    }

    /**
     * @return the limit {@code BRIMLET_KERNELS} set, such as
     *     {@code "BRIMLET_KERNELS=sse4.1"}, or why a value set none; empty
     *     when the variable is not set
     */
    public String kernelLimit() {
        return kernelLimit;
    }

    /**
     * @return the library file: an installed one as the JVM found it, or the
     *     jar's copy in the user's cache whose bytes were checked and loaded
     */
    public Path path() {
        return path;
    }

    /**
     * @return why an installed library was passed over for the jar's own copy
     *     (one of another variant, size or version, which this jar cannot
     *     use, such as another variant's Debian package), as also printed on
     *     standard error when it happened; empty when none was
     */
    public String notice() {
        return notice;
    }

    @Override
    public String toString() {
        return "stereo_brimlet " + version + ", variant " + variant + " (" + rows + " x " + cols + "), fill kernel "
            + fillKernel + ", matcher kernel " + matcherKernel + (kernelLimit.isEmpty() ? "" : " (" + kernelLimit + ")")
            + ", from " + path + (notice.isEmpty() ? "" : "; " + notice);
    }

    /**
     * The library's account of itself: variant, rows, cols, version, fill kernel, matcher kernel, kernel limit
     * and path, tab-separated.
     */
    private static native byte[] nativeDescribe();

    /**
     * Asks the library just loaded what it is and refuses it unless it is
     * what this jar was built with.
     *
     * @param loadedFrom the file the library was loaded from, or null to take
     *     the library's own word for it
     * @param notice why an installed library was passed over, or empty
     */
    static BrimletLibrary describeAndCheck(Path loadedFrom, String notice) {
        String jar = jarIdentity();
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
        String[] fields = new String(bytes, nativeCharset()).split("\t", 8);
        if (fields.length != 8 || !fields[1].matches("[0-9]{1,9}") || !fields[2].matches("[0-9]{1,9}")) {
            throw new UnsatisfiedLinkError("stereo_brimlet: the loaded native library describes itself "
                + "unreadably; this jar needs " + jar);
        }
        Path path = loadedFrom != null ? loadedFrom : Path.of(fields[7]);
        BrimletLibrary library = new BrimletLibrary(fields, path, notice);
        if (!library.variant.equals(BrimletBuild.variant()) || library.rows != BrimletBuild.rows()
            || library.cols != BrimletBuild.cols() || !library.version.equals(BrimletBuild.version())) {
            throw new UnsatisfiedLinkError("stereo_brimlet: the native library " + path + " is variant "
                + library.variant + ", " + library.rows + " x " + library.cols + ", version " + library.version
                + ", but this jar is " + jar + "; use the library built with this jar");
        }
        return library;
    }

    /** The build this jar needs, as a library's file names its own: "variant A, 240 x 320, version 0.1.0". */
    static String jarIdentity() {
        return "variant " + BrimletBuild.variant() + ", " + BrimletBuild.rows() + " x " + BrimletBuild.cols()
            + ", version " + BrimletBuild.version();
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
