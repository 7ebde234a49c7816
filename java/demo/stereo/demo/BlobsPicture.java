package stereo.demo;

import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Font;
import java.awt.FontMetrics;
import java.awt.Graphics2D;
import java.awt.Rectangle;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import stereo.BlobFinder;
import stereo.Blobs;
import stereo.HsvRange;
import stereo.StereoGeometry;

/**
 * The coloured objects of a frame: for each colour searched for, its largest
 * blobs ({@link BlobFinder}) framed on the RGB frame, each labelled with its
 * colour, its distance and the x, y, z of its centre in metres.
 */
final class BlobsPicture {
    /** One colour searched for: its name, its range on the HSV planes and the colour its labels are marked with. */
    record Colour(String name, HsvRange range, Color mark) {
        /** "red: hue 340-20, saturation 1": what the picture's caption and the viewer say. */
        String describe() {
            String saturation = range.saturation() == -1 ? "any saturation" : "saturation " + range.saturation();
            return name + ": hue " + range.hueFrom() + "-" + range.hueTo() + ", " + saturation;
        }
    }

    /**
     * Darker pixels are left out: a black pixel has hue 0 and saturation 1,
     * as pure red has, and dim noise has no colour worth the name.
     */
    static final int VALUE_FROM = 30;
    /** The blobs kept of each colour, largest first. */
    static final int PER_COLOUR = 3;
    /** What the frames of found blobs are drawn in: a colour neither scene nor the other panes use. */
    static final Color FRAME = new Color(250, 220, 40);
    private static final Color PAPER = new Color(250, 250, 250);
    private static final Color INK = new Color(30, 30, 30);
    private static final int CAPTION = 44;

    /** Red (the range wraps through 0), green and blue, fully saturated (a channel at 0). */
    static List<Colour> defaultColours() {
        return List.of(colour("red", 340, 20, 1), colour("green", 90, 150, 1), colour("blue", 210, 270, 1));
    }

    /** A colour of the given hues and saturation (-1: either), value {@link #VALUE_FROM} and up, marked in its mid hue. */
    static Colour colour(String name, int hueFrom, int hueTo, int saturation) {
        int span = hueFrom <= hueTo ? hueTo - hueFrom : hueTo + 360 - hueFrom;
        float mid = ((hueFrom + span / 2) % 360) / 360f;
        return new Colour(name, new HsvRange(hueFrom, hueTo, saturation, VALUE_FROM, 255),
            new Color(Color.HSBtoRGB(mid, 1f, 0.9f)));
    }

    /** Blobs smaller than 0.1 % of the frame are noise, not objects. */
    static int minimumArea(int rows, int cols) {
        return Math.max(1, rows * cols / 1000);
    }

    /**
     * A finder and a {@link Blobs} for each of up to {@code slots} colours,
     * made once and filled again for every frame: a search allocates nothing.
     */
    static final class Search implements AutoCloseable {
        private final BlobFinder finder;
        private final Blobs[] blobs;
        private final Colour[] colours;
        private int searched;

        Search(int rows, int cols, int slots) {
            finder = new BlobFinder(rows, cols);
            finder.setMinimumArea(minimumArea(rows, cols));
            blobs = new Blobs[slots];
            for (int i = 0; i < slots; i++) {
                blobs[i] = new Blobs(PER_COLOUR);
            }
            colours = new Colour[slots];
        }

        /** Finds each colour's blobs in one frame (HSV planes; the disparity and geometry place them, may be null). */
        void find(List<Colour> wanted, int[] hsv, float[] disparity, byte[] confidence, StereoGeometry geometry) {
            searched = Math.min(wanted.size(), blobs.length);
            for (int i = 0; i < searched; i++) {
                colours[i] = wanted.get(i);
                finder.find(hsv, colours[i].range(), disparity, confidence, geometry, blobs[i]);
            }
        }

        /** @return the colours searched in the last frame */
        int colours() {
            return searched;
        }

        Colour colour(int i) {
            return colours[i];
        }

        Blobs blobs(int i) {
            return blobs[i];
        }

        @Override
        public void close() {
            finder.close();
        }
    }

    /** "red 1.20 m", or "red (no depth)" when none of its pixels was measured. */
    static String title(Colour colour, Blobs blobs, int i) {
        return Double.isNaN(blobs.z(i)) ? colour.name() + " (no depth)"
            : String.format(Locale.ROOT, "%s %.2f m", colour.name(), blobs.z(i));
    }

    /** "x -0.31 y 0.05 z 1.20", or "" without depth. */
    static String point(Blobs blobs, int i) {
        return Double.isNaN(blobs.z(i)) ? ""
            : String.format(Locale.ROOT, "x %.2f y %.2f z %.2f", blobs.x(i), blobs.y(i), blobs.z(i));
    }

    /** One blob in one line, as the demo prints it: "blob red: 1234 px, rows 10-50, columns 20-60, x ... m". */
    static String line(Colour colour, Blobs blobs, int i) {
        String where = String.format(Locale.ROOT, "blob %s: %d px, rows %d-%d, columns %d-%d", colour.name(),
            blobs.area(i), blobs.top(i), blobs.bottom(i), blobs.left(i), blobs.right(i));
        return Double.isNaN(blobs.z(i)) ? where + ", no depth"
            : where + String.format(Locale.ROOT, ", x %.2f m, y %.2f m, z %.2f m", blobs.x(i), blobs.y(i),
                blobs.z(i));
    }

    /** Every blob of the last search in one line each (see {@link #line}). */
    static List<String> lines(Search search) {
        List<String> lines = new ArrayList<>();
        for (int c = 0; c < search.colours(); c++) {
            for (int i = 0; i < search.blobs(c).count(); i++) {
                lines.add(line(search.colour(c), search.blobs(c), i));
            }
        }
        return lines;
    }

    /**
     * The RGB frame enlarged {@code scale} times with the last search's blobs
     * framed and labelled, and a caption below saying what was searched for.
     */
    static BufferedImage picture(int[] rgb, int rows, int cols, int scale, Search search) {
        int width = cols * scale;
        int height = rows * scale;
        BufferedImage image = new BufferedImage(width, height + CAPTION, BufferedImage.TYPE_INT_RGB);
        Graphics2D g = image.createGraphics();
        g.drawImage(FramePictures.rgbPicture(rgb, rows, cols), 0, 0, width, height, null);
        draw(g, search, scale, 12, new Rectangle(0, 0, width, height));
        g.setColor(PAPER);
        g.fillRect(0, height, width, CAPTION);
        g.setColor(INK);
        g.setFont(new Font(Font.SANS_SERIF, Font.PLAIN, 12));
        StringBuilder searched = new StringBuilder();
        for (int c = 0; c < search.colours(); c++) {
            searched.append(c == 0 ? "" : "; ").append(search.colour(c).describe());
        }
        g.drawString(searched.toString(), 6, height + 17);
        g.drawString(String.format(Locale.ROOT,
            "value %d-255, at least %d px, the %d largest of each; x right, y down, z forward, in metres",
            VALUE_FROM, minimumArea(rows, cols), PER_COLOUR), 6, height + 35);
        g.dispose();
        return image;
    }

    /**
     * Frames and labels the last search's blobs on a picture of the frame
     * enlarged {@code scale} times: a frame round each blob's box, then a
     * label for each (colour and distance; x, y, z) placed by
     * {@link #placeLabel}; labels stay within {@code bounds}, the frame's place
     * in the picture.
     */
    static void draw(Graphics2D g, Search search, int scale, float fontSize, Rectangle bounds) {
        g.setRenderingHint(RenderingHints.KEY_TEXT_ANTIALIASING, RenderingHints.VALUE_TEXT_ANTIALIAS_ON);
        Font bold = new Font(Font.SANS_SERIF, Font.BOLD, 1).deriveFont(fontSize);
        Font plain = new Font(Font.SANS_SERIF, Font.PLAIN, 1).deriveFont(fontSize - 1);
        List<Rectangle> boxes = new ArrayList<>();
        for (int c = 0; c < search.colours(); c++) {
            Blobs blobs = search.blobs(c);
            for (int i = 0; i < blobs.count(); i++) {
                Rectangle box = new Rectangle(blobs.left(i) * scale, blobs.top(i) * scale,
                    (blobs.right(i) - blobs.left(i) + 1) * scale, (blobs.bottom(i) - blobs.top(i) + 1) * scale);
                boxes.add(box);
                // Just outside the blob, so the frame hides none of it; black round it for any background.
                g.setStroke(new BasicStroke(1));
                g.setColor(Color.BLACK);
                g.drawRect(box.x - 3, box.y - 3, box.width + 5, box.height + 5);
                g.setStroke(new BasicStroke(2));
                g.setColor(FRAME);
                g.drawRect(box.x - 1, box.y - 1, box.width + 1, box.height + 1);
            }
        }
        // The labels after every frame, so that no frame is drawn across a label.
        List<Rectangle> placed = new ArrayList<>();
        int b = 0;
        for (int c = 0; c < search.colours(); c++) {
            Blobs blobs = search.blobs(c);
            for (int i = 0; i < blobs.count(); i++) {
                label(g, bold, plain, search.colour(c), blobs, i, boxes.get(b++), boxes, bounds, placed);
            }
        }
    }

    /** How far a label is kept from its box and from the others, in pixels. */
    private static final int LABEL_GAP = 4;

    /**
     * Where a label of the given size goes, greedily: of the places tried
     * round its box (above and below it, left- or right-aligned, beside it,
     * then further above and below, and inside its top or bottom), the first
     * of the lowest cost that lies within {@code bounds}. Covering a label
     * placed before costs most, then covering another blob's box, then a
     * place away from the box, then covering the label's own box. The label
     * is added to {@code placed}.
     */
    static Rectangle placeLabel(Rectangle box, int width, int height, List<Rectangle> boxes, Rectangle bounds,
            List<Rectangle> placed) {
        int gap = LABEL_GAP;
        // Above and below: the label's left edge at the box's, kept within the bounds sideways.
        int alignedLeft = Math.max(bounds.x, Math.min(box.x, bounds.x + bounds.width - width));
        int alignedRight = Math.max(bounds.x, Math.min(box.x + box.width - width, bounds.x + bounds.width - width));
        int above = box.y - height - gap;
        int below = box.y + box.height + gap;
        List<int[]> tries = new ArrayList<>();  // {x, y, cost}
        tries.add(new int[] {alignedLeft, above, 0});
        tries.add(new int[] {alignedLeft, below, 0});
        tries.add(new int[] {alignedRight, above, 0});
        tries.add(new int[] {alignedRight, below, 0});
        tries.add(new int[] {box.x + box.width + gap, box.y, 0});
        tries.add(new int[] {box.x - width - gap, box.y, 0});
        tries.add(new int[] {box.x + box.width + gap, box.y + box.height - height, 0});
        tries.add(new int[] {box.x - width - gap, box.y + box.height - height, 0});
        tries.add(new int[] {alignedLeft, box.y + 2, 0});
        tries.add(new int[] {alignedLeft, box.y + box.height - height - 2, 0});
        for (int step = 1; step <= 6; step++) {
            int shift = step * (height + gap);
            for (int x : new int[] {alignedLeft, alignedRight}) {
                tries.add(new int[] {x, above - shift, 10 * step});
                tries.add(new int[] {x, below + shift, 10 * step});
            }
        }
        Rectangle best = null;
        int bestCost = Integer.MAX_VALUE;
        for (int[] t : tries) {
            Rectangle candidate = new Rectangle(t[0], t[1], width, height);
            if (!bounds.contains(candidate)) {
                continue;
            }
            int cost = t[2];
            Rectangle spaced = new Rectangle(t[0] - gap / 2, t[1] - gap / 2, width + gap, height + gap);
            for (Rectangle other : placed) {
                cost += spaced.intersects(other) ? 10_000 : 0;
            }
            for (Rectangle other : boxes) {
                if (other != box && candidate.intersects(grown(other, 3))) {
                    cost += 1_000;
                }
            }
            cost += candidate.intersects(box) ? 5 : 0;
            if (cost < bestCost) {
                best = candidate;
                bestCost = cost;
            }
        }
        if (best == null) {
            // A label larger than the picture: at its top left, as much of it as fits.
            best = new Rectangle(bounds.x, bounds.y, width, height);
        }
        placed.add(best);
        return best;
    }

    private static Rectangle grown(Rectangle r, int by) {
        return new Rectangle(r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by);
    }

    private static void label(Graphics2D g, Font bold, Font plain, Colour colour, Blobs blobs, int i, Rectangle box,
            List<Rectangle> boxes, Rectangle bounds, List<Rectangle> placed) {
        String title = title(colour, blobs, i);
        String point = point(blobs, i);
        FontMetrics titleMetrics = g.getFontMetrics(bold);
        FontMetrics pointMetrics = g.getFontMetrics(plain);
        int pad = 3;
        int stripe = 5;
        int width = stripe + 2 * pad + Math.max(titleMetrics.stringWidth(title), pointMetrics.stringWidth(point));
        int height = 2 * pad + titleMetrics.getHeight() + (point.isEmpty() ? 0 : pointMetrics.getHeight());
        Rectangle at = placeLabel(box, width, height, boxes, bounds, placed);
        if (!at.intersects(grown(box, 2 * LABEL_GAP))) {
            // Away from its box: a line joins them, from the label's edge nearest the box.
            int fromX = Math.max(at.x, Math.min(box.x + box.width / 2, at.x + at.width - 1));
            int fromY = at.y > box.y ? at.y : at.y + at.height - 1;
            int toX = Math.max(box.x, Math.min(fromX, box.x + box.width - 1));
            int toY = at.y > box.y ? box.y + box.height + 1 : box.y - 2;
            g.setStroke(new BasicStroke(1));
            g.setColor(FRAME);
            g.drawLine(fromX, fromY, toX, toY);
        }
        g.setColor(Color.WHITE);
        g.fillRect(at.x, at.y, at.width, at.height);
        g.setColor(colour.mark());
        g.fillRect(at.x, at.y, stripe, at.height);
        g.setStroke(new BasicStroke(1));
        g.setColor(INK);
        g.drawRect(at.x, at.y, at.width - 1, at.height - 1);
        g.setFont(bold);
        int baseline = at.y + pad + titleMetrics.getAscent();
        g.drawString(title, at.x + stripe + pad, baseline);
        if (!point.isEmpty()) {
            g.setFont(plain);
            g.drawString(point, at.x + stripe + pad, baseline + titleMetrics.getDescent() + pointMetrics.getAscent());
        }
    }

    private BlobsPicture() {}
}
