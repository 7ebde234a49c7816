package stereo.demo;

import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.util.Arrays;
import java.util.Locale;

/**
 * Pictures of a frame's disparity as depth: a colour from red (near) through
 * yellow, green and blue to violet (far), over the depths the camera can measure,
 * from the nearest its disparity search reaches to the farthest it tells
 * apart from infinity (one pixel of disparity), in equal steps of the ratio
 * of depths: 1 m and 2 m lie as far apart as 2 m and 4 m, so a room's depths
 * get most of the colours (a scale linear in disparity gives half of them to
 * depths below twice the nearest, 0.6 m at 320 columns). Measured pixels
 * (confidence above 0) are drawn in full colour, pixels the matcher filled
 * in from around them pale and dark in the same hue, pixels with no depth
 * black.
 */
final class DepthPicture {
    private static final int TITLE = 22;
    private static final int GAP = 8;
    /** The legend's height: the two bars with their metre marks, then the swatch for no depth. */
    static final int LEGEND = 64;
    private static final Color PAPER = new Color(250, 250, 250);
    private static final Color INK = new Color(30, 30, 30);
    private static final int NO_DEPTH = 0x000000;
    /**
     * Hues in degrees at even places on the scale, near to far: red, orange,
     * yellow, green, cyan, blue, violet. Evenly spaced hues would spend a
     * third of the scale on greens that look alike.
     */
    private static final float[] HUES = {0, 30, 55, 115, 180, 225, 275};
    /** Metre marks without a scene to place them by (the live viewer's legend). */
    private static final double[] DEFAULT_MARKS = {1, 2, 3, 5, 10};

    /** What the camera says depth needs: depth in metres = focal x baseline / disparity. */
    record Geometry(double focalLengthPixels, double baselineMetres, int disparities) {
        double metres(double disparity) {
            return focalLengthPixels * baselineMetres / disparity;
        }

        /** The nearest depth measured: the largest disparity searched. */
        double nearest() {
            return metres(Math.max(1, disparities - 1));
        }

        /** The farthest depth told apart from infinity: one pixel of disparity. */
        double farthest() {
            return metres(1);
        }

        /** Where a depth lies on the colour scale: 0 at {@link #nearest}, 1 at {@link #farthest}, logarithmic. */
        double position(double metres) {
            double span = Math.log(farthest() / nearest());
            if (!(span > 1e-9) || !(metres > 0)) {
                return metres > 0 ? 0 : 1;
            }
            return Math.max(0, Math.min(1, Math.log(metres / nearest()) / span));
        }

        /** The depth at a place on the colour scale (the inverse of {@link #position}). */
        double depthAt(double position) {
            return nearest() * Math.pow(farthest() / nearest(), position);
        }
    }

    /** The colour of one disparity: full for a measured one, pale and dark for a filled one, black for none. */
    static int colour(float disparity, boolean measured, Geometry geometry) {
        if (Float.isNaN(disparity)) {
            return NO_DEPTH;
        }
        // A disparity of 0 or less is as far as can be: the far end.
        return colourAt(disparity > 0 ? geometry.position(geometry.metres(disparity)) : 1, measured);
    }

    /** The colour at a place on the scale, 0 (near, red) to 1 (far, blue). */
    private static int colourAt(double position, boolean measured) {
        double at = Math.max(0, Math.min(1, position)) * (HUES.length - 1);
        int below = Math.min(HUES.length - 2, (int) at);
        float hue = (float) (HUES[below] + (at - below) * (HUES[below + 1] - HUES[below])) / 360f;
        return (measured ? Color.HSBtoRGB(hue, 0.9f, 1f) : Color.HSBtoRGB(hue, 0.35f, 0.6f)) & 0xFFFFFF;
    }

    /** The share of the pixels whose disparity was measured (confidence above 0), in per cent. */
    static double measuredPercent(byte[] confidence) {
        int measured = 0;
        for (byte c : confidence) {
            measured += c > 0 ? 1 : 0;
        }
        return confidence.length == 0 ? 0 : 100.0 * measured / confidence.length;
    }

    /** "measured: 83.4 % of the pixels", as the demo prints it. */
    static String measuredLine(byte[] confidence) {
        return String.format(Locale.ROOT, "measured: %.1f %% of the pixels", measuredPercent(confidence));
    }

    /**
     * The disparity at frame size, one pixel per frame pixel, for a live
     * pane: drawn into an image of the frame's size, made once.
     */
    static void depthImageInto(float[] disparity, byte[] confidence, Geometry geometry, BufferedImage image) {
        int cols = image.getWidth();
        for (int i = 0; i < cols * image.getHeight(); i++) {
            image.setRGB(i % cols, i / cols, colour(disparity[i], confidence[i] > 0, geometry));
        }
    }

    /** The depth panel, enlarged as the HSV panels are, titled, with a legend in metres below. */
    static BufferedImage depthPicture(float[] disparity, byte[] confidence, int rows, int cols, Geometry geometry) {
        int scale = FramePictures.pictureScale(rows);
        int panelWidth = cols * scale;
        int panelHeight = rows * scale;
        int width = Math.max(panelWidth, 420) + 2 * GAP;
        int height = TITLE + panelHeight + GAP + LEGEND;
        BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setColor(PAPER);
        g.fillRect(0, 0, width, height);
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 13));
        g.setColor(INK);
        g.drawString(String.format(Locale.ROOT, "depth (metres): %.1f %% of the pixels measured",
            measuredPercent(confidence)), GAP, TITLE - 6);
        for (int y = 0; y < panelHeight; y++) {
            for (int x = 0; x < panelWidth; x++) {
                int i = (y / scale) * cols + x / scale;
                image.setRGB(GAP + x, TITLE + y, colour(disparity[i], confidence[i] > 0, geometry));
            }
        }
        drawLegend(g, geometry, sceneMarks(disparity, geometry), GAP, TITLE + panelHeight + GAP, width - 2 * GAP);
        g.dispose();
        return image;
    }

    /**
     * The whole metres the scene spans: from the metre below its nearer
     * depths to the one above its farther ones (the outermost 2 % left out
     * as strays), or the default marks when nothing has a depth.
     */
    static double[] sceneMarks(float[] disparity, Geometry geometry) {
        float[] known = new float[disparity.length];
        int count = 0;
        for (float d : disparity) {
            if (d > 0 && Float.isFinite(d)) {
                known[count++] = d;
            }
        }
        if (count == 0) {
            return DEFAULT_MARKS;
        }
        Arrays.sort(known, 0, count);
        // The largest disparity is the nearest depth.
        double near = Math.max(geometry.nearest(), geometry.metres(known[count - 1 - count / 50]));
        double far = Math.min(geometry.farthest(), geometry.metres(known[count / 50]));
        int from = Math.max(1, (int) Math.floor(near));
        int to = Math.max(from, (int) Math.ceil(far));
        double[] marks = new double[to - from + 1];
        for (int m = from; m <= to; m++) {
            marks[m - from] = m;
        }
        return marks;
    }

    /** The legend alone, {@code width} wide and {@link #LEGEND} high, for the live viewer's depth pane. */
    static BufferedImage legendImage(Geometry geometry, int width, Color background) {
        BufferedImage image = new BufferedImage(width, LEGEND, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setColor(background);
        g.fillRect(0, 0, width, LEGEND);
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 11));
        drawLegend(g, geometry, DEFAULT_MARKS, 2, 0, width - 4);
        g.dispose();
        return image;
    }

    /**
     * Two colour bars, measured over filled in, near on the left and far on
     * the right, with marks at the given metres under them (those the bars
     * reach, kept apart so their labels do not touch), and the swatch for no
     * depth with the bars' ends.
     */
    private static void drawLegend(Graphics2D g, Geometry geometry, double[] marks, int left, int top, int width) {
        String measuredLabel = "measured";
        String filledLabel = "filled in";
        FontMetrics metrics = g.getFontMetrics();
        int labelWidth = Math.max(metrics.stringWidth(measuredLabel), metrics.stringWidth(filledLabel));
        int barWidth = Math.max(2, Math.min(300, width - labelWidth - 8));
        for (int x = 0; x < barWidth; x++) {
            double position = (double) x / (barWidth - 1);
            g.setColor(new Color(colourAt(position, true)));
            g.drawLine(left + x, top + 2, left + x, top + 12);
            g.setColor(new Color(colourAt(position, false)));
            g.drawLine(left + x, top + 13, left + x, top + 23);
        }
        g.setColor(INK);
        int ascent = metrics.getAscent();
        // Each label's letters centred on its bar.
        int lift = (11 - metrics.getAscent() + metrics.getDescent()) / 2;
        g.drawString(measuredLabel, left + barWidth + 6, top + 2 + 11 - lift - metrics.getDescent());
        g.drawString(filledLabel, left + barWidth + 6, top + 13 + 11 - lift - metrics.getDescent());
        int previousRight = Integer.MIN_VALUE;
        boolean unitShown = false;
        for (double metres : marks) {
            if (metres < geometry.nearest() || metres > geometry.farthest()) {
                continue;
            }
            int x = left + (int) Math.round(geometry.position(metres) * (barWidth - 1));
            String label = (metres == Math.rint(metres) ? Integer.toString((int) metres) : Double.toString(metres))
                + (unitShown ? "" : " m");
            int markWidth = metrics.stringWidth(label);
            int labelLeft = Math.max(left, Math.min(left + barWidth - markWidth, x - markWidth / 2));
            // Far marks crowd together: a mark whose label would touch the last one is left out.
            if (labelLeft < previousRight + 6) {
                continue;
            }
            previousRight = labelLeft + markWidth;
            unitShown = true;
            g.drawLine(x, top + 24, x, top + 28);
            g.drawString(label, labelLeft, top + 29 + ascent);
        }
        int swatchTop = top + 46;
        g.setColor(new Color(NO_DEPTH));
        g.fillRect(left, swatchTop, 24, 14);
        g.setColor(INK);
        g.drawString(String.format(Locale.ROOT, "no depth; bars %.2f to %.1f m (disparity %d to 1)",
            geometry.nearest(), geometry.farthest(), Math.max(1, geometry.disparities() - 1)), left + 32,
            swatchTop + 11);
    }

    private DepthPicture() {}
}
