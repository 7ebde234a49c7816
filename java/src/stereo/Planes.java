package stereo;

import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.Raster;
import java.awt.image.WritableRaster;

/**
 * Between a {@link BufferedImage} and the planar RGB layout of mode
 * {@link brimlet#RGB}: one {@code int[]} of {@code 3 * rows * cols}, the red,
 * green and blue planes one after another,
 * <pre>
 *   index = plane * rows * cols + row * cols + column     (plane 0 red, 1 green, 2 blue; 0..255)
 * </pre>
 * the layout {@link brimlet#cppGrabImage}, {@link StereoCamera#grabInto} and
 * {@link StereoMatcher#match} use. An image file read with
 * {@code javax.imageio.ImageIO} becomes planes for a {@link StereoMatcher},
 * and a grabbed frame becomes an image to write out:
 *
 * <pre>{@code
 * int[] left = Planes.of(ImageIO.read(new File("left.png")));
 * ImageIO.write(Planes.toImage(camera.grab(brimlet.RGB), rows, cols), "png", new File("frame.png"));
 * }</pre>
 *
 * <p>RGB only: hue, saturation and value planes (any other mode) are no
 * colours, and {@link #toImage} refuses hue above 255 but cannot tell the
 * rest from RGB. Alpha is dropped, and written opaque.
 *
 * <p>A grey image (a grey colour space with one colour component, such as
 * {@code TYPE_BYTE_GRAY} and {@code TYPE_USHORT_GRAY}) is read and written
 * as its stored samples, without the colour-space conversion
 * {@link BufferedImage#getRGB} and {@link BufferedImage#setRGB} would apply
 * (which turns grey 100 into 32), scaled between 0..255 and the component's
 * own depth, {@code 2^bits - 1} (the bits its colour model gives it, 12 in
 * a 12-bit image stored in 16-bit samples), rounded to the nearest: a grey
 * image gives its level in all three planes, and planes written into a
 * grey image get the grey {@code (77 * red + 150 * green + 29 * blue + 128)
 * >> 8} (the matcher's), so that a level in all three planes comes back as
 * it went in, at any depth of 8 bits or more. What cannot be converted is
 * refused with {@link IllegalArgumentException}, nothing written: grey
 * samples that are floating point, signed or of 32 bits, a grey
 * premultiplied by its alpha, and a sample above its component's largest
 * level (65535 in a 12-bit image: a wider raster's bits the image does not
 * have are not masked off, since they mean the data are not what the image
 * says).
 *
 * <p>Static methods only; the ones given an output write into it and
 * allocate nothing.
 */
public final class Planes {
    private Planes() {}

    /**
     * The image's planes, in a new array.
     *
     * @param image any image; its height and width give rows and columns
     * @return {@code 3 * height * width} values from 0 to 255
     * @throws NullPointerException when the image is null
     * @throws IllegalArgumentException when {@code 3 * height * width} does
     *     not fit an array, or a grey image cannot be converted (see above)
     */
    public static int[] of(BufferedImage image) {
        if (image == null) {
            throw new NullPointerException("Planes.of: the image is null");
        }
        int[] planes = new int[length(image.getHeight(), image.getWidth(), "Planes.of")];
        into(image, planes);
        return planes;
    }

    /**
     * Writes the image's planes into {@code planes}, allocating nothing.
     *
     * @param image any image
     * @param planes exactly {@code 3 * height * width} long
     * @throws NullPointerException when an argument is null; nothing is written
     * @throws IllegalArgumentException when {@code planes} has another length,
     *     or a grey image cannot be converted (see above); nothing is written
     */
    public static void into(BufferedImage image, int[] planes) {
        if (image == null) {
            throw new NullPointerException("Planes.into: the image is null");
        }
        if (planes == null) {
            throw new NullPointerException("Planes.into: planes is null");
        }
        int rows = image.getHeight();
        int cols = image.getWidth();
        long needed = 3L * rows * cols;
        if (planes.length != needed) {
            throw new IllegalArgumentException("Planes.into: planes must hold 3 x " + rows + " x " + cols + " = "
                + needed + " ints for a " + cols + " x " + rows + " image, not " + planes.length);
        }
        int plane = rows * cols;
        if (isGrey(image)) {
            long maximum = greyMaximum(image, "Planes.into");
            Raster raster = image.getRaster();
            if (image.getSampleModel().getSampleSize(0) > image.getColorModel().getComponentSize(0)) {
                // Storage wider than the component can hold more than it
                // means: refused before anything is written.
                checkGreySamples(raster, maximum);
            }
            // The stored level, scaled to 0..255 (a 16-bit grey gives its top byte, rounded).
            for (int row = 0; row < rows; row++) {
                for (int col = 0; col < cols; col++) {
                    int i = row * cols + col;
                    int grey = (int) ((raster.getSample(col, row, 0) * 255L + maximum / 2) / maximum);
                    planes[i] = grey;
                    planes[plane + i] = grey;
                    planes[2 * plane + i] = grey;
                }
            }
            return;
        }
        for (int row = 0; row < rows; row++) {
            for (int col = 0; col < cols; col++) {
                int i = row * cols + col;
                int rgb = image.getRGB(col, row);
                planes[i] = (rgb >> 16) & 0xFF;
                planes[plane + i] = (rgb >> 8) & 0xFF;
                planes[2 * plane + i] = rgb & 0xFF;
            }
        }
    }

    /**
     * A new {@code TYPE_INT_RGB} image of {@code cols x rows} pixels from RGB planes.
     *
     * @param planes {@code 3 * rows * cols} values from 0 to 255 (mode {@link brimlet#RGB})
     * @param rows rows of the planes, at least 1
     * @param cols columns of the planes, at least 1
     * @return the image, {@code cols} wide and {@code rows} high
     * @throws NullPointerException when {@code planes} is null
     * @throws IllegalArgumentException when the size is not positive, the
     *     length is not {@code 3 * rows * cols}, or a value lies outside 0..255
     *     (hue planes, for one)
     */
    public static BufferedImage toImage(int[] planes, int rows, int cols) {
        if (planes == null) {
            throw new NullPointerException("Planes.toImage: planes is null");
        }
        if (rows < 1 || cols < 1) {
            throw new IllegalArgumentException("Planes.toImage: the size must be at least 1 x 1, not " + rows
                + " rows x " + cols + " columns");
        }
        checkPlanes(planes, length(rows, cols, "Planes.toImage"), rows, cols, "Planes.toImage");
        BufferedImage image = new BufferedImage(cols, rows, BufferedImage.TYPE_INT_RGB);
        write(planes, rows, cols, image);
        return image;
    }

    /**
     * Writes RGB planes into an existing image of their size, allocating nothing.
     *
     * @param planes {@code 3 * height * width} values from 0 to 255
     * @param image the image written, any type; its height and width are the planes' rows and columns
     * @throws NullPointerException when an argument is null; nothing is written
     * @throws IllegalArgumentException when the length is not {@code 3 *
     *     height * width}, a value lies outside 0..255, or the image is a
     *     grey one that cannot be converted (see above); nothing is written
     */
    public static void toImage(int[] planes, BufferedImage image) {
        if (planes == null) {
            throw new NullPointerException("Planes.toImage: planes is null");
        }
        if (image == null) {
            throw new NullPointerException("Planes.toImage: the image is null");
        }
        int rows = image.getHeight();
        int cols = image.getWidth();
        checkPlanes(planes, 3L * rows * cols, rows, cols, "Planes.toImage");
        write(planes, rows, cols, image);
    }

    private static void write(int[] planes, int rows, int cols, BufferedImage image) {
        int plane = rows * cols;
        if (isGrey(image)) {
            long maximum = greyMaximum(image, "Planes.toImage");
            WritableRaster raster = image.getRaster();
            ColorModel model = image.getColorModel();
            int bands = raster.getNumBands();
            for (int row = 0; row < rows; row++) {
                for (int col = 0; col < cols; col++) {
                    int i = row * cols + col;
                    // The matcher's grey: a level in all three planes stays that level.
                    long grey = (77 * planes[i] + 150 * planes[plane + i] + 29 * planes[2 * plane + i] + 128) >> 8;
                    raster.setSample(col, row, 0, (int) ((grey * maximum + 127) / 255));
                    // Opaque, as setRGB makes a colour image.
                    for (int band = 1; band < bands; band++) {
                        raster.setSample(col, row, band, (int) ((1L << model.getComponentSize(band)) - 1));
                    }
                }
            }
            return;
        }
        for (int row = 0; row < rows; row++) {
            for (int col = 0; col < cols; col++) {
                int i = row * cols + col;
                image.setRGB(col, row, 0xFF000000 | planes[i] << 16 | planes[plane + i] << 8 | planes[2 * plane + i]);
            }
        }
    }

    /** A grey image: one grey colour component, read and written as raw samples. */
    private static boolean isGrey(BufferedImage image) {
        ColorModel model = image.getColorModel();
        return model.getColorSpace().getType() == ColorSpace.TYPE_GRAY && model.getNumColorComponents() == 1;
    }

    /**
     * The largest level of a grey image's component, {@code 2^bits - 1}, from
     * the bits its colour model gives it (which a custom raster may store in
     * wider samples: 12 bits in 16).
     *
     * @throws IllegalArgumentException when its samples are no unsigned
     *     integers of 1 to 31 bits (float, signed or 32-bit samples), or
     *     its grey is premultiplied by an alpha
     */
    private static long greyMaximum(BufferedImage image, String where) {
        ColorModel model = image.getColorModel();
        int type = image.getSampleModel().getDataType();
        if (type != DataBuffer.TYPE_BYTE && type != DataBuffer.TYPE_USHORT && type != DataBuffer.TYPE_INT) {
            throw new IllegalArgumentException(where + ": a grey image of " + typeName(type)
                + " samples cannot be converted; unsigned integer samples of 1 to 31 bits can");
        }
        for (int component = 0; component < model.getNumComponents(); component++) {
            int bits = model.getComponentSize(component);
            if (bits < 1 || bits > 31) {
                throw new IllegalArgumentException(where + ": a grey image with a component of " + bits
                    + " bits cannot be converted; unsigned integer samples of 1 to 31 bits can");
            }
        }
        if (model.hasAlpha() && model.isAlphaPremultiplied()) {
            throw new IllegalArgumentException(where + ": a grey image premultiplied by its alpha cannot be converted");
        }
        return (1L << model.getComponentSize(0)) - 1;
    }

    private static String typeName(int dataType) {
        switch (dataType) {
            case DataBuffer.TYPE_SHORT:
                return "signed 16-bit";
            case DataBuffer.TYPE_FLOAT:
                return "float";
            case DataBuffer.TYPE_DOUBLE:
                return "double";
            default:
                return "unknown (type " + dataType + ")";
        }
    }

    /** Refuses a grey sample outside 0..maximum, before anything is written. */
    private static void checkGreySamples(Raster raster, long maximum) {
        for (int row = 0; row < raster.getHeight(); row++) {
            for (int col = 0; col < raster.getWidth(); col++) {
                int sample = raster.getSample(col, row, 0);
                if (sample < 0 || sample > maximum) {
                    throw new IllegalArgumentException("Planes.into: the grey at row " + row + ", column " + col
                        + " is " + Integer.toUnsignedString(sample) + ", above the "
                        + Long.numberOfTrailingZeros(maximum + 1) + "-bit component's largest level, " + maximum);
                }
            }
        }
    }

    private static void checkPlanes(int[] planes, long needed, int rows, int cols, String where) {
        if (planes.length != needed) {
            throw new IllegalArgumentException(where + ": planes must hold 3 x " + rows + " x " + cols + " = " + needed
                + " ints, not " + planes.length);
        }
        for (int i = 0; i < planes.length; i++) {
            if (planes[i] < 0 || planes[i] > 255) {
                int plane = planes.length / 3;
                throw new IllegalArgumentException(where + ": " + new String[] {"red", "green", "blue"}[i / plane]
                    + " at row " + (i % plane) / cols + ", column " + (i % plane) % cols + " is " + planes[i]
                    + ", outside 0..255 (RGB planes only; hue reaches 360)");
            }
        }
    }

    private static int length(int rows, int cols, String where) {
        long length = 3L * rows * cols;
        if (length > Integer.MAX_VALUE - 8) {
            throw new IllegalArgumentException(where + ": 3 x " + rows + " x " + cols + " values do not fit an array");
        }
        return (int) length;
    }
}
