package stereo.demo;

import java.awt.AWTError;
import java.awt.BorderLayout;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.FlowLayout;
import java.awt.Font;
import java.awt.Graphics;
import java.awt.GraphicsEnvironment;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Graphics2D;
import java.awt.event.MouseAdapter;
import java.awt.event.MouseEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.image.BufferedImage;
import java.lang.reflect.InvocationTargetException;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.ArrayBlockingQueue;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import java.util.function.Consumer;
import java.util.function.IntBinaryOperator;
import javax.swing.BorderFactory;
import javax.swing.Box;
import javax.swing.BoxLayout;
import javax.swing.ImageIcon;
import javax.swing.JCheckBox;
import javax.swing.JComboBox;
import javax.swing.JComponent;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.JTextField;
import javax.swing.event.DocumentEvent;
import javax.swing.event.DocumentListener;
import javax.swing.SwingUtilities;
import javax.swing.WindowConstants;
import stereo.Planes;
import stereo.StereoCamera;
import stereo.StereoCameraException;
import stereo.StereoGeometry;
import stereo.brimlet;

/**
 * A window showing the open camera's stream as it comes: the RGB frame, its
 * depth from the stereo pair (measured pixels in full colour, filled-in ones
 * pale, none black, with the share measured in its caption and a legend in
 * metres below it), the hue, saturation and value panels as
 * {@code GrabDemo} draws them, the frames per second and the label of the
 * last failure. A click on a pixel shows its RGB and HSV values, its depth
 * and its 3-D point x, y, z in metres (and prints them). The coloured objects
 * of each picture are framed on the RGB frame and labelled with their x, y, z
 * ({@link BlobsPicture}): red, green and blue as chosen with the check boxes,
 * and a hue range typed in ("40-70", wrapping when the first hue is the
 * larger: "340-20") with its saturation. Closing the window closes the camera.
 *
 * <pre>
 * java -cp stereo-brimlet.jar:brimlet-demo.jar stereo.demo.LiveViewer
 * </pre>
 *
 * <p>Each picture takes two consecutive camera frames, one grabbed as HSV with
 * its disparity and one as RGB: the library delivers one of the two per grab.
 * The objects are found in the HSV frame and placed with its own disparity. After a failed
 * grab the camera is closed and opened again, once a second, until it works
 * or the window is closed.
 *
 */
public final class LiveViewer {
    private static final String USAGE = String.join("\n",
        "usage: LiveViewer",
        "  opens a window showing the camera's stream; a click on a pixel shows its values;",
        "  closing the window closes the camera",
        "  -h, --help    show this");

    /**
     * One picture of the stream: both frames' planes, the HSV one's disparity
     * and confidence, their images (the RGB one enlarged with the objects
     * framed), and the objects in one line each when the test hook asks for
     * them. All made once: the grab loop fills a picture no one shows, the
     * window shows another, and takes the one it stops showing back.
     */
    private static final class Picture {
        final int[] rgb;
        final int[] hsv;
        final float[] disparity;
        final byte[] confidence;
        /** The RGB frame at its size, drawn enlarged into rgbImage. */
        final BufferedImage rgbFrame;
        final BufferedImage rgbImage;
        final BufferedImage hsvImage;
        final BufferedImage depthImage;
        /** A clicked pixel's 3-D point is looked up here. */
        final float[] xyz;
        List<String> blobs = List.of();

        Picture(int rows, int cols, int scale) {
            int plane = rows * cols;
            rgb = new int[3 * plane];
            hsv = new int[3 * plane];
            disparity = new float[plane];
            confidence = new byte[plane];
            xyz = new float[3 * plane];
            rgbFrame = new BufferedImage(cols, rows, BufferedImage.TYPE_INT_RGB);
            rgbImage = new BufferedImage(cols * scale, rows * scale, BufferedImage.TYPE_INT_RGB);
            hsvImage = FramePictures.hsvPictureImage(rows, cols);
            depthImage = new BufferedImage(cols, rows, BufferedImage.TYPE_INT_RGB);
        }
    }

    /**
     * Three pictures: one shown, one on its way to the window, one being
     * filled; the grab loop waits for a free one rather than make another.
     */
    private static final int PICTURES = 3;

    /** The most colours searched at once: red, green, blue and the typed range. */
    private static final int COLOURS = 4;

    /** Shows one image enlarged by a whole factor; a click reports the frame pixel under it. */
    private static final class ImagePane extends JComponent {
        private static final long serialVersionUID = 1L;
        private final int width;
        private final int height;
        private final int scale;
        private final transient Runnable onPaint;
        private transient BufferedImage image;

        ImagePane(int width, int height, int scale, IntBinaryOperator pixelAt, PixelListener listener,
                Runnable onPaint) {
            this.width = width;
            this.height = height;
            this.scale = scale;
            this.onPaint = onPaint;
            setPreferredSize(new Dimension(width * scale, height * scale));
            addMouseListener(new MouseAdapter() {
                @Override
                public void mousePressed(MouseEvent e) {
                    int pixel = pixelAt.applyAsInt(e.getX() / scale, e.getY() / scale);
                    if (pixel >= 0) {
                        listener.clicked(pixel);
                    }
                }
            });
        }

        void show(BufferedImage next) {
            image = next;
            repaint();
        }

        @Override
        protected void paintComponent(Graphics g) {
            if (image != null) {
                // An image drawn already enlarged (the RGB frame with its labels) is drawn as it is.
                g.drawImage(image, 0, 0, width * scale, height * scale, null);
                onPaint.run();
            }
        }
    }

    private interface PixelListener {
        void clicked(int pixel);
    }

    private final int rows;
    private final int cols;
    private final JFrame frame;
    private final DepthPicture.Geometry geometry;
    /** Turns a clicked pixel's disparity into its 3-D point. */
    private final StereoGeometry points;
    private final ImagePane rgbPane;
    private final ImagePane depthPane;
    private final ImagePane hsvPane;
    private final JLabel rateLabel = new JLabel("measuring the frame rate");
    private final JLabel failureLabel = new JLabel("last failure: none");
    private final JLabel pixelLabel = new JLabel("click a pixel for its values");
    private final JLabel depthCaption = new JLabel();
    /** The depth pane's width on screen, which its caption must not pass. */
    private final int depthWidth;
    /** Released when the window is closed: the grab loop ends and the camera is closed. */
    private final CountDownLatch closing = new CountDownLatch(1);
    /** Counts pictures painted. */
    private volatile int painted;
    private volatile Picture shown;
    /** The colours chosen in the window; the grab loop searches each picture for them. */
    private volatile List<BlobsPicture.Colour> wanted = BlobsPicture.defaultColours();
    private final JCheckBox[] defaultBoxes;
    private final JTextField customHues = new JTextField(7);
    private final JComboBox<String> customSaturation = new JComboBox<>(new String[] {"saturation 1", "saturation 0",
        "any saturation"});
    /** Whether each picture keeps its objects as lines (see {@link #blobsShown}). */
    private volatile boolean listBlobs;

    private LiveViewer(StereoGeometry points) {
        this.rows = points.rows();
        this.cols = points.cols();
        this.points = points;
        this.geometry = new DepthPicture.Geometry(points.focalLengthPixels(), points.baselineMetres(),
            points.disparities());
        int scale = FramePictures.pictureScale(rows);
        frame = new JFrame("stereo_brimlet live: " + rows + " x " + cols);
        frame.setDefaultCloseOperation(WindowConstants.DO_NOTHING_ON_CLOSE);
        frame.addWindowListener(new WindowAdapter() {
            @Override
            public void windowClosing(WindowEvent e) {
                closing.countDown();
            }
        });
        rgbPane = new ImagePane(cols, rows, scale, (x, y) -> y < rows && x < cols ? y * cols + x : -1,
            this::showPixel, () -> {});
        depthPane = new ImagePane(cols, rows, scale, (x, y) -> y < rows && x < cols ? y * cols + x : -1,
            this::showPixel, () -> {});
        BufferedImage layout = FramePictures.hsvPictureImage(rows, cols);
        hsvPane = new ImagePane(layout.getWidth(), layout.getHeight(), 1,
            (x, y) -> FramePictures.hsvPicturePixel(x, y, rows, cols), this::showPixel, () -> painted++);

        // The frame panes side by side: the RGB frame and its depth.
        JPanel panes = new JPanel(new FlowLayout(FlowLayout.LEFT, 8, 8));
        JComponent rgbBox = titled("RGB", rgbPane);
        // As tall as the depth pane's legend: the two frames side by side at the same height.
        rgbBox.add(Box.createVerticalStrut(DepthPicture.LEGEND), BorderLayout.SOUTH);
        panes.add(rgbBox);
        depthWidth = cols * scale;
        JComponent depthBox = titled(depthCaption, depthPane);
        depthBox.add(new JLabel(new ImageIcon(DepthPicture.legendImage(geometry, depthWidth, Color.WHITE))),
            BorderLayout.SOUTH);
        showShareMeasured(Double.NaN);
        panes.add(depthBox);
        JPanel status = new JPanel();
        status.setLayout(new BoxLayout(status, BoxLayout.Y_AXIS));
        status.setBorder(BorderFactory.createEmptyBorder(4, 8, 8, 8));
        defaultBoxes = checkBoxes();
        status.add(colourChoice(defaultBoxes));
        status.add(rateLabel);
        status.add(failureLabel);
        status.add(pixelLabel);
        JPanel content = new JPanel(new BorderLayout());
        content.add(panes, BorderLayout.NORTH);
        content.add(hsvPane, BorderLayout.CENTER);
        content.add(status, BorderLayout.SOUTH);
        frame.setContentPane(content);
        frame.pack();
        frame.setLocation(0, 0);
    }

    private static JComponent titled(String title, JComponent pane) {
        return titled(new JLabel(title), pane);
    }

    private static JComponent titled(JLabel title, JComponent pane) {
        JPanel box = new JPanel(new BorderLayout());
        box.add(title, BorderLayout.NORTH);
        box.add(pane, BorderLayout.CENTER);
        box.setBackground(Color.WHITE);
        return box;
    }

    private JCheckBox[] checkBoxes() {
        List<BlobsPicture.Colour> colours = BlobsPicture.defaultColours();
        JCheckBox[] boxes = new JCheckBox[colours.size()];
        for (int i = 0; i < boxes.length; i++) {
            boxes[i] = new JCheckBox(colours.get(i).name(), true);
            boxes[i].setToolTipText(colours.get(i).describe());
            boxes[i].addActionListener(e -> chooseColours());
        }
        return boxes;
    }

    /** The row of colour choices: a check box for each default colour, and a typed hue range with its saturation. */
    private JComponent colourChoice(JCheckBox[] boxes) {
        JPanel row = new JPanel(new FlowLayout(FlowLayout.LEFT, 4, 0));
        row.setAlignmentX(0f);
        row.add(new JLabel("find objects:"));
        for (JCheckBox box : boxes) {
            row.add(box);
        }
        row.add(new JLabel("  hue from-to"));
        customHues.setToolTipText("a hue range 0 to 360, such as 40-70; 340-20 wraps through 0");
        customHues.getDocument().addDocumentListener(new DocumentListener() {
            @Override
            public void insertUpdate(DocumentEvent e) {
                chooseColours();
            }

            @Override
            public void removeUpdate(DocumentEvent e) {
                chooseColours();
            }

            @Override
            public void changedUpdate(DocumentEvent e) {
                chooseColours();
            }
        });
        row.add(customHues);
        customSaturation.addActionListener(e -> chooseColours());
        row.add(customSaturation);
        return row;
    }

    /** Takes the window's choice of colours for the next pictures; a typed range that is no range is marked pink. */
    private void chooseColours() {
        List<BlobsPicture.Colour> defaults = BlobsPicture.defaultColours();
        List<BlobsPicture.Colour> chosen = new ArrayList<>();
        for (int i = 0; i < defaultBoxes.length; i++) {
            if (defaultBoxes[i].isSelected()) {
                chosen.add(defaults.get(i));
            }
        }
        String typed = customHues.getText().trim();
        BlobsPicture.Colour custom = typed.isEmpty() ? null : typedColour(typed);
        customHues.setBackground(typed.isEmpty() || custom != null ? Color.WHITE : new Color(255, 200, 200));
        if (custom != null) {
            chosen.add(custom);
        }
        wanted = List.copyOf(chosen);
    }

    /** "40-70" with the saturation chosen beside it, or null when the text is no hue range. */
    private BlobsPicture.Colour typedColour(String typed) {
        String[] hues = typed.split("\\s*-\\s*");
        try {
            if (hues.length == 2) {
                int from = Integer.parseInt(hues[0].trim());
                int to = Integer.parseInt(hues[1].trim());
                if (from >= 0 && from <= 360 && to >= 0 && to <= 360) {
                    int saturation = new int[] {1, 0, -1}[customSaturation.getSelectedIndex()];
                    return BlobsPicture.colour("hue " + from + "-" + to, from, to, saturation);
                }
            }
        } catch (NumberFormatException e) {
            // Not a number: no range.
        }
        return null;
    }

    /**
     * Captions the depth pane with the share of its pixels measured: the
     * longest wording that fits the pane's width, in a smaller font if even
     * the shortest does not (NaN before the first picture).
     */
    private void showShareMeasured(double percent) {
        String share = Double.isNaN(percent) ? "depth: waiting for a frame"
            : String.format(Locale.ROOT, "depth: %.1f %% measured", percent);
        String[] wordings = {share + " (pale: filled in, black: none)", share + " (pale: filled in)", share};
        Font font = pixelLabel.getFont();
        String text = wordings[wordings.length - 1];
        for (String wording : wordings) {
            if (depthCaption.getFontMetrics(font).stringWidth(wording) <= depthWidth) {
                text = wording;
                break;
            }
        }
        while (font.getSize2D() > 8 && depthCaption.getFontMetrics(font).stringWidth(text) > depthWidth) {
            font = font.deriveFont(font.getSize2D() - 1);
        }
        depthCaption.setFont(font);
        depthCaption.setText(text);
        // As high as the other captions, never wider than the pane: a long text is not allowed to widen it.
        depthCaption.setPreferredSize(
            new Dimension(depthWidth, depthCaption.getFontMetrics(pixelLabel.getFont()).getHeight()));
    }

    /** The values of one pixel of the picture shown, in the window and on standard output. */
    private void showPixel(int pixel) {
        Picture picture = shown;
        if (picture == null) {
            return;
        }
        int plane = rows * cols;
        float disparity = picture.disparity[pixel];
        String depth = Float.isNaN(disparity) ? "no depth (no reliable match)"
            : String.format(Locale.ROOT, "%s disparity %.2f px, %.2f m away",
                picture.confidence[pixel] > 0 ? "measured" : "filled-in", disparity, geometry.metres(disparity));
        // Through the library's own geometry, so the point is the one pointsInto gives.
        float[] xyz = picture.xyz;
        points.pointsInto(picture.disparity, xyz);
        String point = Float.isNaN(xyz[3 * pixel + 2]) ? "point not measured"
            : String.format(Locale.ROOT, "point x %.2f m, y %.2f m, z %.2f m", xyz[3 * pixel], xyz[3 * pixel + 1],
                xyz[3 * pixel + 2]);
        String text = String.format(Locale.ROOT,
            "pixel row %d, column %d: red %d, green %d, blue %d; hue %d, saturation %d, value %d; %s; %s",
            pixel / cols, pixel % cols, picture.rgb[pixel], picture.rgb[plane + pixel],
            picture.rgb[2 * plane + pixel], picture.hsv[pixel], picture.hsv[plane + pixel],
            picture.hsv[2 * plane + pixel], depth, point);
        pixelLabel.setText(text);
        System.out.println(text);
    }

    public static void main(String[] args) {
        for (String arg : args) {
            if (arg.equals("-h") || arg.equals("--help")) {
                System.out.println(USAGE);
                return;
            }
            System.err.println("LiveViewer: unknown argument '" + arg + "' (the live view takes none; --help shows the usage)");
            System.exit(2);
        }
        if (GraphicsEnvironment.isHeadless()) {
            System.err.println("LiveViewer: no display to open a window on (DISPLAY is not set);"
                + " scripts/demo.sh without --live writes pictures instead");
            System.exit(1);
        }
        System.exit(run(viewer -> {}));
    }

    /**
     * Opens the camera and the window, hands the viewer to {@code shown}
     * once the window is on the screen, and streams until the window is
     * closed. Returns the exit status (0: the camera closed cleanly); exits
     * with status 1 itself when the camera or the window cannot open.
     */
    static int run(Consumer<LiveViewer> shown) {
        StereoCamera camera;
        try {
            camera = StereoCamera.open();
        } catch (StereoCameraException | IllegalStateException e) {
            System.err.println("LiveViewer: the camera failed: " + e.getMessage());
            System.exit(1);
            return 1;
        }
        LiveViewer viewer;
        try {
            StereoGeometry geometry = camera.geometry();
            viewer = onEventThread(() -> new LiveViewer(geometry));
            SwingUtilities.invokeAndWait(() -> viewer.frame.setVisible(true));
        } catch (AWTError | UnsatisfiedLinkError | InvocationTargetException e) {
            Throwable cause = e instanceof InvocationTargetException ? e.getCause() : e;
            // A headless JDK (openjdk-17-jdk-headless) lacks the window libraries altogether.
            boolean headlessJdk = cause instanceof UnsatisfiedLinkError;
            System.err.println("LiveViewer: cannot open a window: " + cause.getMessage()
                + (headlessJdk ? " (a JDK without window support: a full one such as openjdk-17-jdk has it)" : ""));
            camera.close();
            System.exit(1);
            return 1;
        } catch (InterruptedException e) {
            camera.close();
            Thread.currentThread().interrupt();
            return 1;
        }
        shown.accept(viewer);
        int status = viewer.stream(camera);
        SwingUtilities.invokeLater(viewer.frame::dispose);
        return status;
    }

    /** Pictures painted so far. */
    int painted() {
        return painted;
    }

    /** Whether the window was closed. */
    boolean closed() {
        return closing.getCount() == 0;
    }

    /** The window, on the event thread only. */
    JFrame frame() {
        return frame;
    }

    /** Where on the screen the RGB pane shows the middle of a frame pixel; on the event thread only. */
    Point onScreen(int row, int col) {
        int scale = FramePictures.pictureScale(rows);
        Point pane = rgbPane.getLocationOnScreen();
        return new Point(pane.x + col * scale + scale / 2, pane.y + row * scale + scale / 2);
    }

    /** The depth pane's caption, its width and the pane's; on the event thread only. */
    String depthCaption() {
        return String.format(Locale.ROOT, "depth caption \"%s\" is %d px wide, its pane %d px",
            depthCaption.getText(), depthCaption.getFontMetrics(depthCaption.getFont()).stringWidth(
                depthCaption.getText()), depthPane.getWidth());
    }

    /** From now on each picture keeps its objects as lines, for {@link #blobsShown}. */
    void listBlobs() {
        listBlobs = true;
    }

    /** The objects framed in the picture shown, one line each ("blob red: 6260 px, rows 0-78, ..."). */
    List<String> blobsShown() {
        Picture picture = shown;
        return picture == null ? List.of() : picture.blobs;
    }

    /** Closes the window as its close button does. */
    void closeWindow() {
        SwingUtilities.invokeLater(() -> frame.dispatchEvent(new WindowEvent(frame, WindowEvent.WINDOW_CLOSING)));
    }

    private interface Creation<T> {
        T create();
    }

    private static <T> T onEventThread(Creation<T> creation) throws InterruptedException, InvocationTargetException {
        Object[] made = new Object[1];
        SwingUtilities.invokeAndWait(() -> made[0] = creation.create());
        @SuppressWarnings("unchecked")
        T result = (T) made[0];
        return result;
    }

    /**
     * Grabs and shows pictures until the window is closed, reopening the
     * camera after a failure; then closes the camera. Returns the exit status:
     * 0 when the camera closed cleanly.
     */
    private int stream(StereoCamera opened) {
        try (BlobsPicture.Search search = new BlobsPicture.Search(rows, cols, COLOURS)) {
            return stream(opened, search);
        }
    }

    private int stream(StereoCamera opened, BlobsPicture.Search search) {
        StereoCamera camera = opened;
        int scale = FramePictures.pictureScale(rows);
        Rectangle frameBounds = new Rectangle(0, 0, cols * scale, rows * scale);
        BlockingQueue<Picture> free = new ArrayBlockingQueue<>(PICTURES);
        for (int i = 0; i < PICTURES; i++) {
            free.add(new Picture(rows, cols, scale));
        }
        long frames = 0;
        long secondFrames = 0;
        long secondPictures = 0;
        long secondStart = System.nanoTime();
        while (closing.getCount() > 0) {
            if (camera == null) {
                camera = reopen();
                continue;
            }
            Picture picture;
            try {
                picture = free.poll(100, TimeUnit.MILLISECONDS);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                break;
            }
            if (picture == null) {
                continue;  // the window is behind: nothing is grabbed for it meanwhile
            }
            try {
                camera.grabInto(picture.hsv, brimlet.HSV, picture.disparity, picture.confidence);
                camera.grabInto(picture.rgb, brimlet.RGB);
            } catch (StereoCameraException e) {
                free.add(picture);
                failed(e);
                camera = closeAfterFailure(camera);
                continue;
            }
            frames += 2;
            secondFrames += 2;
            secondPictures++;
            // The finder and its blobs are reused from picture to picture; the frames and labels are drawn
            // at the pane's size, so they read as well as the window's other text.
            search.find(wanted, picture.hsv, picture.disparity, picture.confidence, points);
            Planes.toImage(picture.rgb, picture.rgbFrame);
            Graphics2D g = picture.rgbImage.createGraphics();
            g.drawImage(picture.rgbFrame, 0, 0, cols * scale, rows * scale, null);
            BlobsPicture.draw(g, search, scale, 11, frameBounds);
            g.dispose();
            FramePictures.hsvPictureInto(picture.hsv, picture.rgb, rows, cols, picture.hsvImage);
            DepthPicture.depthImageInto(picture.disparity, picture.confidence, geometry, picture.depthImage);
            picture.blobs = listBlobs ? BlobsPicture.lines(search) : List.of();
            double measured = DepthPicture.measuredPercent(picture.confidence);
            long now = System.nanoTime();
            String rate = null;
            // Over the last second, and over the first quarter second at the start.
            if (now - secondStart >= (frames == secondFrames ? 250_000_000L : 1_000_000_000L)) {
                double seconds = (now - secondStart) / 1e9;
                rate = String.format(Locale.ROOT, "%.1f frames per second from the camera (%.1f pictures shown)",
                    secondFrames / seconds, secondPictures / seconds);
                secondStart = now;
                secondFrames = 0;
                secondPictures = 0;
            }
            String newRate = rate;
            SwingUtilities.invokeLater(() -> {
                Picture previous = shown;
                shown = picture;
                rgbPane.show(picture.rgbImage);
                depthPane.show(picture.depthImage);
                showShareMeasured(measured);
                hsvPane.show(picture.hsvImage);
                if (newRate != null) {
                    rateLabel.setText(newRate);
                }
                // No pane draws the previous picture any more: the grab loop may fill it again.
                if (previous != null) {
                    free.add(previous);
                }
            });
        }
        if (camera == null) {
            System.out.println("LiveViewer: window closed; the camera was already closed after its failure");
            return 0;
        }
        try {
            camera.close();
        } catch (StereoCameraException e) {
            System.err.println("LiveViewer: closing the camera failed: " + e.getMessage());
            return 1;
        }
        System.out.println("LiveViewer: camera closed after " + frames + " frames");
        return 0;
    }

    private void failed(RuntimeException e) {
        String label = e instanceof StereoCameraException failure ? failure.label() : "open";
        System.err.println("LiveViewer: " + e.getMessage());
        SwingUtilities.invokeLater(() -> {
            failureLabel.setText("last failure: " + label + " (" + e.getMessage() + ")");
            rateLabel.setText("waiting for the camera");
        });
    }

    /** After a failed grab the camera can only be closed; its close failing too is shown as well. */
    private StereoCamera closeAfterFailure(StereoCamera camera) {
        try {
            camera.close();
        } catch (StereoCameraException e) {
            failed(e);
        }
        return null;
    }

    /** Opens the camera again a second after a failure, or returns null (window closed, or it failed again). */
    private StereoCamera reopen() {
        try {
            if (closing.await(1, TimeUnit.SECONDS)) {
                return null;
            }
            return StereoCamera.open(rows, cols);
        } catch (StereoCameraException | IllegalStateException e) {
            failed(e);
            return null;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            closing.countDown();
            return null;
        }
    }
}
