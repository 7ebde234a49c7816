package stereo.demo;

import java.awt.Color;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.util.Locale;

/**
 * Pictures of a frame's disparity as depth: a colour from red (near) through
 * yellow and green to blue (far), linear in disparity, so that near things,
 * whose depth is known best, get most of the colours. Measured pixels
 * (confidence above 0) are drawn in full colour, pixels the matcher filled in
 * from around them pale and dark in the same hue, pixels with no depth black.
 */
final class DepthPicture {
    private static final int TITLE = 22;
    private static final int GAP = 8;
    /** The legend's height: the two bars with their metre marks, then the swatch for no depth. */
    static final int LEGEND = 64;
    private static final Color PAPER = new Color(250, 250, 250);
    private static final Color INK = new Color(30, 30, 30);
    private static final int NO_DEPTH = 0x000000;

    /** What the camera says depth needs: depth in metres = focal x baseline / disparity. */
    record Geometry(double focalLengthPixels, double baselineMetres, int disparities) {
        double metres(double disparity) {
            return focalLengthPixels * baselineMetres / disparity;
        }
    }

    /** The colour of one disparity: full for a measured one, pale and dark for a filled one, black for none. */
    static int colour(float disparity, boolean measured, Geometry geometry) {
        if (Float.isNaN(disparity)) {
            return NO_DEPTH;
        }
        float t = Math.max(0f, Math.min(1f, disparity / Math.max(1, geometry.disparities() - 1)));
        float hue = (1f - t) * 0.66f;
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

    /** The disparity at frame size, one pixel per frame pixel, for a live pane. */
    static BufferedImage depthImage(float[] disparity, byte[] confidence, int rows, int cols, Geometry geometry) {
        BufferedImage image = new BufferedImage(cols, rows, BufferedImage.TYPE_INT_RGB);
        for (int i = 0; i < rows * cols; i++) {
            image.setRGB(i % cols, i / cols, colour(disparity[i], confidence[i] > 0, geometry));
        }
        return image;
    }

    /** The depth panel, enlarged as the HSV panels are, titled, with a legend in metres below. */
    static BufferedImage depthPicture(float[] disparity, byte[] confidence, int rows, int cols, Geometry geometry) {
        int scale = GrabDemo.pictureScale(rows);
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
        drawLegend(g, geometry, GAP, TITLE + panelHeight + GAP, width - 2 * GAP);
        g.dispose();
        return image;
    }

    /** The legend alone, {@code width} wide and {@link #LEGEND} high, for the live viewer's depth pane. */
    static BufferedImage legendImage(Geometry geometry, int width, Color background) {
        BufferedImage image = new BufferedImage(width, LEGEND, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setColor(background);
        g.fillRect(0, 0, width, LEGEND);
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 11));
        drawLegend(g, geometry, 2, 0, width - 4);
        g.dispose();
        return image;
    }

    /**
     * Two colour bars, measured over filled in, far on the left and near on
     * the right, with marks in metres under them, and the swatch for no depth.
     */
    private static void drawLegend(Graphics2D g, Geometry geometry, int left, int top, int width) {
        String measuredLabel = "measured";
        String filledLabel = "filled in";
        int labelWidth = Math.max(g.getFontMetrics().stringWidth(measuredLabel),
            g.getFontMetrics().stringWidth(filledLabel));
        int barWidth = Math.max(2, Math.min(300, width - labelWidth - 8));
        int last = Math.max(1, geometry.disparities() - 1);
        for (int x = 0; x < barWidth; x++) {
            float disparity = x * (float) last / (barWidth - 1);
            g.setColor(new Color(colour(disparity, true, geometry)));
            g.drawLine(left + x, top + 2, left + x, top + 12);
            g.setColor(new Color(colour(disparity, false, geometry)));
            g.drawLine(left + x, top + 13, left + x, top + 23);
        }
        g.setColor(INK);
        int ascent = g.getFontMetrics().getAscent();
        // Each label's letters centred on its bar.
        int lift = (11 - g.getFontMetrics().getAscent() + g.getFontMetrics().getDescent()) / 2;
        g.drawString(measuredLabel, left + barWidth + 6, top + 2 + 11 - lift - g.getFontMetrics().getDescent());
        g.drawString(filledLabel, left + barWidth + 6, top + 13 + 11 - lift - g.getFontMetrics().getDescent());
        double nearest = geometry.metres(last);
        int previousX = Integer.MAX_VALUE;
        boolean unitShown = false;
        for (double metres : new double[] {0.25, 0.5, 1, 2, 4, 8, 16, 32}) {
            double disparity = geometry.focalLengthPixels() * geometry.baselineMetres() / metres;
            int x = left + (int) Math.round(disparity * (barWidth - 1) / last);
            // From near to far the marks crowd together: keep them apart.
            if (metres < nearest || previousX - x < 24) {
                continue;
            }
            previousX = x;
            g.drawLine(x, top + 24, x, top + 28);
            String label = (metres < 1 ? Double.toString(metres) : Integer.toString((int) metres))
                + (unitShown ? "" : " m");
            unitShown = true;
            int labelLeft = Math.max(left, Math.min(left + barWidth - g.getFontMetrics().stringWidth(label),
                x - g.getFontMetrics().stringWidth(label) / 2));
            g.drawString(label, labelLeft, top + 29 + ascent);
        }
        int swatchTop = top + 46;
        g.setColor(new Color(NO_DEPTH));
        g.fillRect(left, swatchTop, 24, 14);
        g.setColor(INK);
        g.drawString("no depth; the bars: far left, near right", left + 32, swatchTop + 11);
    }

    private DepthPicture() {}
}
