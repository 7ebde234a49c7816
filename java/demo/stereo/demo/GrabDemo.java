package stereo.demo;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.AccessDeniedException;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import javax.imageio.ImageIO;
import stereo.StereoCamera;
import stereo.StereoCameraException;
import stereo.StereoGeometry;
import stereo.brimlet;

/**
 * Grabs frames from the camera and writes what it sees as pictures.
 *
 * <pre>
 * java -cp stereo-brimlet.jar:brimlet-demo.jar stereo.demo.GrabDemo [--frames N | --stream SECONDS] [--record DIR] [OUT]
 * </pre>
 *
 * Writes OUT-rgb.png (the colour frame), OUT-hsv.png (the hue, saturation
 * and value planes as three labelled panels with a legend) and OUT-depth.png
 * (the frame's depth from the stereo pair, a colour map with a legend in
 * metres: measured pixels in full colour, filled-in ones pale, none black) and
 * OUT-3d.png (the frame's 3-D points seen from above and to the side, over a
 * metre grid on the floor) and OUT-blobs.png (the red, green and blue objects
 * found in the frame, framed and labelled with their x, y, z in metres; see
 * {@link BlobsPicture}) of the last frame, and prints the share of the pixels
 * whose depth was measured and one line for each object.
 * With --record, every frame's snapshot (logging/pic0.ppm) is kept as
 * DIR/frame-NNN.ppm, ready to be replayed as a simulated camera's scene.
 * With --stream, the camera is kept open for SECONDS, every frame grabbed
 * with its disparity, and the frames per second are printed once a second;
 * with --record too, every streamed frame's rectified left view is written as
 * DIR/frame-NNN.ppm, its right view as DIR/frame-NNN-right.ppm and its
 * disparity as DIR/frame-NNN-disparity.pfm.
 */
public final class GrabDemo {

    static final String USAGE = String.join("\n",
        "usage: GrabDemo [--frames N | --stream SECONDS] [--record DIR] [OUT]",
        "  --frames N    grab N frames (N at least 1, default 1); the pictures show the last",
        "  --stream SECONDS  keep the camera open and grab for SECONDS (up to 86400, fractions",
        "                allowed), printing the frames per second; the pictures show the last",
        "  --record DIR  keep every frame as DIR/frame-000.ppm, ...: with --frames the library's",
        "                snapshot (variant A only); with --stream the rectified left view, and its",
        "                disparity as DIR/frame-000-disparity.pfm, ...",
        "  OUT           write OUT-rgb.png, OUT-hsv.png, OUT-depth.png, OUT-3d.png and OUT-blobs.png",
        "                (default: frame); a trailing .png, -rgb.png, -hsv.png, -depth.png, -3d.png or",
        "                -blobs.png is dropped, so mono.png gives mono-rgb.png, ...",
        "  -h, --help    show this");

    /** A mistake in the command line, reported in one line. */
    static final class UsageException extends Exception {
        private static final long serialVersionUID = 1L;

        UsageException(String message) {
            super(message);
        }
    }

    /** The parsed command line. */
    record Options(int frames, double stream, Path record, String out, boolean help) {}

    public static void main(String[] args) {
        Options options;
        try {
            options = parse(args);
        } catch (UsageException e) {
            System.err.println("GrabDemo: " + e.getMessage() + " (--help shows the usage)");
            System.exit(2);
            return;
        }
        if (options.help()) {
            System.out.println(USAGE);
            return;
        }
        try {
            run(options);
        } catch (FileSystemException e) {
            String reason = e.getReason() != null ? e.getReason()
                : e instanceof NoSuchFileException ? "no such file or folder"
                : e instanceof AccessDeniedException ? "permission denied"
                : e instanceof FileAlreadyExistsException ? "a file of that name is in the way"
                : e.getClass().getSimpleName();
            System.err.println("GrabDemo: cannot use " + e.getFile() + ": " + reason);
            System.exit(1);
        } catch (IOException e) {
            System.err.println("GrabDemo: " + e.getMessage());
            System.exit(1);
        } catch (StereoCameraException e) {
            System.err.println("GrabDemo: the camera failed: " + e.getMessage());
            System.exit(1);
        }
    }

    static Options parse(String[] args) throws UsageException {
        int frames = 1;
        boolean framesGiven = false;
        double stream = 0;
        Path record = null;
        String out = null;
        for (int i = 0; i < args.length; i++) {
            String arg = args[i];
            switch (arg) {
                case "-h", "--help" -> {
                    return new Options(frames, stream, record, "frame", true);
                }
                case "--frames" -> {
                    String value = valueOf(args, ++i, arg);
                    try {
                        frames = Integer.parseInt(value);
                    } catch (NumberFormatException e) {
                        throw new UsageException("--frames needs a whole number, not '" + value + "'");
                    }
                    if (frames < 1) {
                        throw new UsageException("--frames must be at least 1, not " + frames);
                    }
                    framesGiven = true;
                }
                case "--stream" -> {
                    String value = valueOf(args, ++i, arg);
                    try {
                        stream = Double.parseDouble(value);
                    } catch (NumberFormatException e) {
                        throw new UsageException("--stream needs a number of seconds, not '" + value + "'");
                    }
                    if (!(stream > 0 && stream <= 86400)) {
                        throw new UsageException("--stream needs more than 0 and at most 86400 seconds, not " + value);
                    }
                }
                case "--record" -> record = Path.of(valueOf(args, ++i, arg));
                default -> {
                    if (arg.startsWith("-")) {
                        throw new UsageException("unknown option '" + arg + "'");
                    }
                    if (out != null) {
                        throw new UsageException("one output name only, not both '" + out + "' and '" + arg + "'");
                    }
                    out = arg;
                }
            }
        }
        if (framesGiven && stream > 0) {
            throw new UsageException("--frames and --stream do not go together");
        }
        return new Options(frames, stream, record, baseName(out == null ? "frame" : out), false);
    }

    private static String valueOf(String[] args, int i, String option) throws UsageException {
        if (i >= args.length) {
            throw new UsageException(option + " needs a value");
        }
        return args[i];
    }

    /** mono, mono.png, mono-rgb.png, mono-hsv.png, mono-depth.png, mono-3d.png and mono-blobs.png all name the pictures mono-*.png. */
    static String baseName(String out) throws UsageException {
        String base = out;
        if (base.toLowerCase().endsWith(".png")) {
            base = base.substring(0, base.length() - 4);
        }
        if (base.endsWith("-depth")) {
            base = base.substring(0, base.length() - "-depth".length());
        } else if (base.endsWith("-rgb") || base.endsWith("-hsv")) {
            base = base.substring(0, base.length() - 4);
        } else if (base.endsWith("-3d")) {
            base = base.substring(0, base.length() - 3);
        } else if (base.endsWith("-blobs")) {
            base = base.substring(0, base.length() - "-blobs".length());
        }
        if (base.isEmpty() || base.endsWith("/")) {
            throw new UsageException("'" + out + "' names no picture");
        }
        return base;
    }

    private static void run(Options options) throws IOException {
        Path record = options.record();
        if (record != null) {
            Files.createDirectories(record);
        }
        if (options.stream() > 0) {
            stream(options);
            return;
        }
        brimlet camera = new brimlet();
        int[] rgb = null;
        // The library writes its snapshot into an existing folder only; one the demo made
        // is removed again once empty, so a run leaves no empty logging/ behind.
        Path snapshot = Path.of("logging", "pic0.ppm");
        boolean madeLogging = record != null && !Files.exists(snapshot.getParent());
        if (record != null) {
            Files.createDirectories(snapshot.getParent());
        }
        int kept = 0;
        try {
            for (int frame = 0; frame < options.frames(); frame++) {
                Files.deleteIfExists(snapshot);
                rgb = camera.cppGrabImage(null, record != null, brimlet.RGB);
                if (record != null) {
                    if (!Files.exists(snapshot)) {
                        System.err.println("this build of the library writes no snapshots (variant B): nothing recorded");
                        record = null;
                    } else {
                        Files.move(snapshot, record.resolve(frameName(frame) + ".ppm"),
                            StandardCopyOption.REPLACE_EXISTING);
                        kept++;
                    }
                }
            }
        } finally {
            if (madeLogging) {
                removeIfEmpty(snapshot.getParent());
            }
        }
        if (kept > 0) {
            // One line for them all; the folder named once, whatever its name.
            System.out.println("kept " + kept + (kept == 1 ? " snapshot" : " snapshots") + " in " + record + ": "
                + frameRange(kept, ".ppm"));
        }
        int[] hsv = camera.cppGrabImage(null, false, brimlet.HSV);

        int rows = brimlet.ROWS;
        int cols = brimlet.COLS;
        // Depth needs the camera kept open: one frame from an open camera, and
        // the next one as HSV with its own disparity for the coloured objects.
        Depth depth = new Depth(rows, cols);
        Depth blobDepth = new Depth(rows, cols);
        int[] depthRgb = new int[3 * rows * cols];
        int[] blobHsv = new int[3 * rows * cols];
        StereoGeometry geometry;
        try (StereoCamera open = StereoCamera.open()) {
            open.grabInto(depthRgb, brimlet.RGB, depth.disparity(), depth.confidence());
            open.grabInto(blobHsv, brimlet.HSV, blobDepth.disparity(), blobDepth.confidence());
            geometry = open.geometry();
        }
        System.out.println(DepthPicture.measuredLine(depth.confidence()));
        System.out.println("grabbed " + rows + " x " + cols + " frame, written to "
            + writePictures(options.out(), rgb, hsv, depthRgb, depth, blobHsv, blobDepth, geometry));
    }

    /** "frame-007": the name of a kept frame's files, without their ending. */
    static String frameName(int index) {
        return String.format("frame-%03d", index);
    }

    /** "frame-000.ppm" for one frame, "frame-000.ppm to frame-004.ppm" for five. */
    static String frameRange(int count, String ending) {
        return count == 1 ? frameName(0) + ending : frameName(0) + ending + " to " + frameName(count - 1) + ending;
    }

    /** One frame's disparities and their confidences (0: not measured). */
    private record Depth(float[] disparity, byte[] confidence) {
        Depth(int rows, int cols) {
            this(new float[rows * cols], new byte[rows * cols]);
        }
    }

    private static void removeIfEmpty(Path folder) throws IOException {
        try (var entries = Files.list(folder)) {
            if (entries.findAny().isEmpty()) {
                Files.delete(folder);
            }
        } catch (NoSuchFileException e) {
            // Already gone.
        }
    }

    /**
     * Writes OUT-rgb.png, OUT-hsv.png, OUT-depth.png, OUT-3d.png and
     * OUT-blobs.png of one frame, prints a line for each object found; returns
     * the pictures' names. {@code depthRgb} is the colour frame grabbed with
     * {@code depth}, which colours the 3-D points and carries the objects'
     * frames; {@code blobHsv} the next frame, in which they are found, with
     * its own {@code blobDepth}.
     */
    private static String writePictures(String out, int[] rgb, int[] hsv, int[] depthRgb, Depth depth,
            int[] blobHsv, Depth blobDepth, StereoGeometry geometry) throws IOException {
        int rows = geometry.rows();
        int cols = geometry.cols();
        File rgbFile = new File(out + "-rgb.png");
        File hsvFile = new File(out + "-hsv.png");
        File depthFile = new File(out + "-depth.png");
        File pointsFile = new File(out + "-3d.png");
        File blobsFile = new File(out + "-blobs.png");
        write(FramePictures.rgbPicture(rgb, rows, cols), rgbFile);
        write(FramePictures.hsvPicture(hsv, rgb, rows, cols), hsvFile);
        DepthPicture.Geometry depthGeometry = new DepthPicture.Geometry(geometry.focalLengthPixels(),
            geometry.baselineMetres(), geometry.disparities());
        write(DepthPicture.depthPicture(depth.disparity(), depth.confidence(), rows, cols, depthGeometry), depthFile);
        float[] xyz = new float[3 * rows * cols];
        geometry.pointsInto(depth.disparity(), xyz);
        write(PointsPicture.picture(xyz, depthRgb, depth.confidence(), rows, cols, geometry.focalLengthPixels()),
            pointsFile);
        try (BlobsPicture.Search search = new BlobsPicture.Search(rows, cols, BlobsPicture.defaultColours().size())) {
            search.find(BlobsPicture.defaultColours(), blobHsv, blobDepth.disparity(), blobDepth.confidence(),
                geometry);
            BlobsPicture.lines(search).forEach(System.out::println);
            write(BlobsPicture.picture(depthRgb, rows, cols, 2 * FramePictures.pictureScale(rows), search), blobsFile);
        }
        return rgbFile + ", " + hsvFile + ", " + depthFile + ", " + pointsFile + " and " + blobsFile;
    }

    /**
     * Keeps the camera open for the given time, printing frames per second, and pictures the last frame.
     * With --record, each frame's left view and disparity are written as it comes.
     */
    private static void stream(Options options) throws IOException {
        int[] rgb;
        int[] hsv;
        int rows;
        int cols;
        Depth depth;
        Depth blobDepth;
        StereoGeometry geometry;
        try (StereoCamera camera = StereoCamera.open()) {
            rows = camera.rows();
            cols = camera.cols();
            rgb = new int[3 * rows * cols];
            depth = new Depth(rows, cols);
            geometry = camera.geometry();
            FrameRecorder recorder = options.record() == null ? null : new FrameRecorder(options.record(), rows, cols);
            int[] right = recorder == null ? null : new int[3 * rows * cols];
            long start = System.nanoTime();
            long end = start + (long) (options.stream() * 1e9);
            long secondStart = start;
            int total = 0;
            int inSecond = 0;
            long now = start;
            while (now < end) {
                camera.grabInto(rgb, brimlet.RGB, depth.disparity(), depth.confidence());
                if (recorder != null) {
                    camera.rightViewInto(right, brimlet.RGB);
                    recorder.record(total, rgb, right, depth.disparity());
                }
                total++;
                inSecond++;
                now = System.nanoTime();
                if (now - secondStart >= 1_000_000_000L) {
                    System.out.printf("%.1f frames per second with depth%n", inSecond * 1e9 / (now - secondStart));
                    secondStart = now;
                    inSecond = 0;
                }
            }
            System.out.printf("streamed %d frames of %d x %d with depth in %.1f s: %.1f frames per second%n", total,
                rows, cols,
                (now - start) / 1e9, total * 1e9 / (now - start));
            if (recorder != null && total > 0) {
                System.out.println("kept " + total + (total == 1 ? " frame" : " frames") + " in " + options.record()
                    + ": " + frameRange(total, ".ppm") + ", each with its -right.ppm and -disparity.pfm");
            }
            hsv = new int[3 * rows * cols];
            blobDepth = new Depth(rows, cols);
            camera.grabInto(hsv, brimlet.HSV, blobDepth.disparity(), blobDepth.confidence());
        }
        System.out.println(DepthPicture.measuredLine(depth.confidence()));
        System.out.println("last frame written to "
            + writePictures(options.out(), rgb, hsv, rgb, depth, hsv, blobDepth, geometry));
    }

    private static void write(BufferedImage image, File file) throws IOException {
        // Through a stream of our own: ImageIO prints a stack trace for a file it cannot open.
        try (OutputStream out = Files.newOutputStream(file.toPath())) {
            if (!ImageIO.write(image, "png", out)) {
                throw new IOException("no PNG writer in this JDK");
            }
        } catch (NoSuchFileException e) {
            throw new IOException("cannot write " + file + ": its folder does not exist", e);
        } catch (AccessDeniedException e) {
            throw new IOException("cannot write " + file + ": permission denied", e);
        } catch (IOException e) {
            throw new IOException("cannot write " + file + ": " + e.getMessage(), e);
        }
    }

    private GrabDemo() {}
}
