package stereo.demo;

import java.awt.Color;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;

/**
 * Pictures of a frame's disparity as depth: a colour from red (near) through
 * yellow and green to blue (far), linear in disparity, so that near things,
 * whose depth is known best, get most of the colours; pixels with no match
 * hatched grey.
 */
final class DepthPicture {
    private static final int TITLE = 22;
    private static final int GAP = 8;
    private static final int LEGEND = 58;
    private static final Color PAPER = new Color(250, 250, 250);
    private static final Color INK = new Color(30, 30, 30);

    /** What the camera says depth needs: depth in metres = focal x baseline / disparity. */
    record Geometry(double focalLengthPixels, double baselineMetres, int disparities) {
        double metres(double disparity) {
            return focalLengthPixels * baselineMetres / disparity;
        }
    }

    /** The colour of one disparity, or the hatch for none. */
    static int colour(float disparity, Geometry geometry, int x, int y) {
        if (Float.isNaN(disparity)) {
            return ((x + y) / 3) % 2 == 0 ? 0x5A5A5A : 0xC8C8C8;
        }
        float t = Math.max(0f, Math.min(1f, disparity / (geometry.disparities() - 1)));
        return Color.HSBtoRGB((1f - t) * 0.66f, 0.9f, 1f) & 0xFFFFFF;
    }

    /** The disparity at frame size, one pixel per frame pixel, for a live pane. */
    static BufferedImage depthImage(float[] disparity, int rows, int cols, Geometry geometry) {
        BufferedImage image = new BufferedImage(cols, rows, BufferedImage.TYPE_INT_RGB);
        for (int i = 0; i < rows * cols; i++) {
            image.setRGB(i % cols, i / cols, colour(disparity[i], geometry, i % cols, i / cols));
        }
        return image;
    }

    /** The depth panel, enlarged as the HSV panels are, titled, with a legend in metres below. */
    static BufferedImage depthPicture(float[] disparity, int rows, int cols, Geometry geometry) {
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
        int matched = 0;
        for (float d : disparity) {
            matched += Float.isNaN(d) ? 0 : 1;
        }
        g.setColor(INK);
        g.drawString(String.format("depth (metres): %d %% of the pixels matched", 100L * matched / disparity.length),
            GAP, TITLE - 6);
        for (int y = 0; y < panelHeight; y++) {
            for (int x = 0; x < panelWidth; x++) {
                image.setRGB(GAP + x, TITLE + y, colour(disparity[(y / scale) * cols + x / scale], geometry, x, y));
            }
        }
        legend(g, geometry, GAP, TITLE + panelHeight + GAP, width - 2 * GAP);
        g.dispose();
        return image;
    }

    private static void legend(Graphics2D g, Geometry geometry, int left, int top, int width) {
        int barWidth = Math.min(300, width - 120);
        int last = geometry.disparities() - 1;
        for (int x = 0; x < barWidth; x++) {
            // Far on the left, near on the right, as disparity grows.
            g.setColor(new Color(colour(x * (float) last / (barWidth - 1), geometry, 0, 0)));
            g.drawLine(left + x, top + 3, left + x, top + 17);
        }
        g.setColor(INK);
        double nearest = geometry.metres(last);
        int previousX = Integer.MAX_VALUE;
        for (double metres : new double[] {0.25, 0.5, 1, 2, 4, 8, 16, 32}) {
            double disparity = geometry.focalLengthPixels() * geometry.baselineMetres() / metres;
            int x = left + (int) Math.round(disparity * (barWidth - 1) / last);
            // From near to far the marks crowd together: keep them apart.
            if (metres < nearest || previousX - x < 24) {
                continue;
            }
            previousX = x;
            g.drawLine(x, top + 17, x, top + 21);
            String label = metres < 1 ? Double.toString(metres) : Integer.toString((int) metres);
            g.drawString(label, x - g.getFontMetrics().stringWidth(label) / 2, top + 34);
        }
        g.drawString("m (farther: left)", left + barWidth + 12, top + 14);
        for (int y = 0; y < 15; y++) {
            for (int x = 0; x < 24; x++) {
                g.setColor(new Color(colour(Float.NaN, geometry, x, y)));
                g.fillRect(left + x, top + 40 + y, 1, 1);
            }
        }
        g.setColor(INK);
        g.drawString("no reliable match", left + 32, top + 52);
    }

    private DepthPicture() {}
}
