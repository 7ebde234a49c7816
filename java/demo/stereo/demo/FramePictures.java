package stereo.demo;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import stereo.Planes;

/**
 * The demos' pictures of a frame: its RGB planes as an image, and its HSV
 * planes as three labelled panels with a legend. Shared by {@link GrabDemo},
 * {@link LiveViewer} and the other pictures.
 */
final class FramePictures {
    /** A frame's RGB planes as a picture of its size. */
    static BufferedImage rgbPicture(int[] planes, int rows, int cols) {
        return Planes.toImage(planes, rows, cols);
    }

    private static final int TITLE = 22;
    private static final int GAP = 8;
    private static final int LEGEND = 92;
    private static final Color PAPER = new Color(250, 250, 250);
    private static final Color INK = new Color(30, 30, 30);

    /**
     * Three panels side by side, each labelled, and a legend below: hue as the
     * colour wheel at full brightness, with pixels that have no hue (red,
     * green and blue equal: grey, white or black) hatched apart since the
     * library gives them hue 0 like pure red; saturation black (0) or white
     * (1); value as grey.  Which pixels are grey is read from the RGB frame
     * grabbed just before (the same scene).
     */
    static BufferedImage hsvPicture(int[] hsv, int[] rgb, int rows, int cols) {
        BufferedImage image = hsvPictureImage(rows, cols);
        hsvPictureInto(hsv, rgb, rows, cols, image);
        return image;
    }

    /** An image of {@link #hsvPicture}'s size for a frame of rows x cols, to draw into again and again. */
    static BufferedImage hsvPictureImage(int rows, int cols) {
        int scale = pictureScale(rows);
        return new BufferedImage(3 * cols * scale + 4 * GAP, TITLE + rows * scale + GAP + LEGEND,
            BufferedImage.TYPE_INT_RGB);
    }

    /** Draws {@link #hsvPicture} into an image made by {@link #hsvPictureImage} for the same size. */
    static void hsvPictureInto(int[] hsv, int[] rgb, int rows, int cols, BufferedImage image) {
        int plane = rows * cols;
        int scale = pictureScale(rows);
        int panelWidth = cols * scale;
        int panelHeight = rows * scale;
        int width = image.getWidth();
        int height = image.getHeight();
        Graphics2D g = image.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        g.setColor(PAPER);
        g.fillRect(0, 0, width, height);
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 13));

        String[] titles = {"hue (0..360)", "saturation (0 or 1)", "value (0..255)"};
        for (int panel = 0; panel < 3; panel++) {
            int left = GAP + panel * (panelWidth + GAP);
            g.setColor(INK);
            g.drawString(titles[panel], left, TITLE - 6);
            for (int y = 0; y < panelHeight; y++) {
                for (int x = 0; x < panelWidth; x++) {
                    int i = (y / scale) * cols + x / scale;
                    int colour;
                    if (panel == 0) {
                        boolean noHue = rgb[i] == rgb[plane + i] && rgb[i] == rgb[2 * plane + i];
                        colour = noHue ? hatch(x, y) : Color.HSBtoRGB(hsv[i] / 360f, 1f, 1f);
                    } else if (panel == 1) {
                        colour = hsv[plane + i] != 0 ? 0xFFFFFF : 0x000000;
                    } else {
                        int v = Math.max(0, Math.min(255, hsv[2 * plane + i]));
                        colour = v << 16 | v << 8 | v;
                    }
                    image.setRGB(left + x, TITLE + y, colour);
                }
            }
        }
        legend(g, GAP, TITLE + panelHeight + GAP, width - 2 * GAP);
        g.dispose();
    }

    /** How much the HSV panels enlarge a frame: small frames (variant B) so the labels fit. */
    static int pictureScale(int rows) {
        return Math.max(1, (240 + rows - 1) / rows);
    }

    /**
     * The frame pixel (row * cols + column) under the point (x, y) of
     * {@link #hsvPicture}, in any of its three panels, or -1 outside them.
     */
    static int hsvPicturePixel(int x, int y, int rows, int cols) {
        int scale = pictureScale(rows);
        int panelWidth = cols * scale;
        int row = (y - TITLE) / scale;
        if (y < TITLE || row >= rows || x < GAP) {
            return -1;
        }
        int inPanel = (x - GAP) % (panelWidth + GAP);
        int panel = (x - GAP) / (panelWidth + GAP);
        if (panel > 2 || inPanel >= panelWidth) {
            return -1;
        }
        return row * cols + inPanel / scale;
    }

    /** The pattern that marks pixels without a hue. */
    private static int hatch(int x, int y) {
        return ((x + y) / 3) % 2 == 0 ? 0x5A5A5A : 0xC8C8C8;
    }

    private static void legend(Graphics2D g, int left, int top, int width) {
        g.setColor(INK);
        g.drawString("hue:", left, top + 14);
        int barLeft = left + 40;
        int barWidth = Math.min(360, width - 320);
        for (int x = 0; x < barWidth; x++) {
            g.setColor(new Color(Color.HSBtoRGB(x / (float) (barWidth - 1), 1f, 1f)));
            g.drawLine(barLeft + x, top + 3, barLeft + x, top + 17);
        }
        g.setColor(INK);
        g.setStroke(new BasicStroke(1));
        for (int hue = 0; hue <= 360; hue += 60) {
            int x = barLeft + hue * (barWidth - 1) / 360;
            g.drawLine(x, top + 17, x, top + 21);
            String label = Integer.toString(hue);
            g.drawString(label, x - g.getFontMetrics().stringWidth(label) / 2, top + 34);
        }
        int swatchLeft = barLeft + barWidth + 24;
        for (int y = 0; y < 15; y++) {
            for (int x = 0; x < 24; x++) {
                g.setColor(new Color(hatch(x, y)));
                g.fillRect(swatchLeft + x, top + 3 + y, 1, 1);
            }
        }
        g.setColor(INK);
        g.drawString("no hue: red = green = blue (grey, white, black);", swatchLeft + 32, top + 14);
        g.drawString("the library gives these hue 0, saturation 0", swatchLeft + 32, top + 30);

        int row = top + 56;
        g.drawString("saturation:", left, row);
        swatch(g, left + 80, row, Color.BLACK);
        g.drawString("0 (no channel is 0)", left + 102, row);
        swatch(g, left + 250, row, Color.WHITE);
        g.drawString("1 (a channel is 0)", left + 272, row);

        row += 24;
        g.drawString("value:", left, row);
        for (int x = 0; x < 256; x++) {
            g.setColor(new Color(x, x, x));
            g.drawLine(left + 80 + x, row - 12, left + 80 + x, row + 2);
        }
        g.setColor(INK);
        g.drawString("0 .. 255, the largest of red, green and blue", left + 350, row);
    }

    private static void swatch(Graphics2D g, int left, int baseline, Color colour) {
        g.setColor(colour);
        g.fillRect(left, baseline - 12, 14, 14);
        g.setColor(INK);
        g.drawRect(left, baseline - 12, 14, 14);
    }

    private FramePictures() {}
}
