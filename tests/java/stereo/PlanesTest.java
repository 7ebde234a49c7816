package stereo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Transparency;
import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ComponentColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.WritableRaster;
import java.util.Arrays;
import java.util.Objects;
import java.util.Random;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** stereo.Planes: images to mode-1 planes and back. */
class PlanesTest {
    // Odd and not square, so a row/column mix-up or an off-by-one shows.
    private static final int ROWS = 23;
    private static final int COLS = 37;
    private static final int PLANE = ROWS * COLS;

    @ParameterizedTest(name = "image type {0}")
    @ValueSource(ints = {BufferedImage.TYPE_INT_RGB, BufferedImage.TYPE_3BYTE_BGR, BufferedImage.TYPE_INT_ARGB})
    void colourImagesGiveTheirRedGreenAndBluePlanesAndComeBack(int type) {
        BufferedImage image = new BufferedImage(COLS, ROWS, type);
        Random random = new Random(type);
        int[] expected = new int[3 * PLANE];
        for (int row = 0; row < ROWS; row++) {
            for (int col = 0; col < COLS; col++) {
                int i = row * COLS + col;
                int red = random.nextInt(256), green = random.nextInt(256), blue = random.nextInt(256);
                image.setRGB(col, row, 0xFF000000 | red << 16 | green << 8 | blue);
                expected[i] = red;
                expected[PLANE + i] = green;
                expected[2 * PLANE + i] = blue;
            }
        }
        int[] planes = Planes.of(image);
        assertArrayEquals(expected, planes, "planes in mode-1 order: red, green, blue, row by row");
        int[] into = new int[3 * PLANE];
        Planes.into(image, into);
        assertArrayEquals(expected, into);

        BufferedImage back = Planes.toImage(planes, ROWS, COLS);
        assertEquals(BufferedImage.TYPE_INT_RGB, back.getType());
        assertEquals(COLS, back.getWidth());
        assertEquals(ROWS, back.getHeight());
        BufferedImage same = new BufferedImage(COLS, ROWS, type);
        Planes.toImage(planes, same);
        for (int row = 0; row < ROWS; row++) {
            for (int col = 0; col < COLS; col++) {
                assertEquals(image.getRGB(col, row) & 0xFFFFFF, back.getRGB(col, row) & 0xFFFFFF, row + ", " + col);
                assertEquals(image.getRGB(col, row), same.getRGB(col, row), row + ", " + col);
            }
        }
    }

    /** A grey image of a ComponentColorModel: these bits a component, stored in samples of this type. */
    private static BufferedImage grey(int dataType, boolean premultiplied, int... bits) {
        boolean alpha = bits.length == 2;
        ComponentColorModel model = new ComponentColorModel(ColorSpace.getInstance(ColorSpace.CS_GRAY), bits, alpha,
            premultiplied, alpha ? Transparency.TRANSLUCENT : Transparency.OPAQUE, dataType);
        return new BufferedImage(model, model.createCompatibleWritableRaster(COLS, ROWS), premultiplied, null);
    }

    static Stream<Arguments> greyImages() {
        return Stream.of(
            Arguments.of("TYPE_BYTE_GRAY", new BufferedImage(COLS, ROWS, BufferedImage.TYPE_BYTE_GRAY), 8),
            Arguments.of("TYPE_USHORT_GRAY", new BufferedImage(COLS, ROWS, BufferedImage.TYPE_USHORT_GRAY), 16),
            Arguments.of("12 bits in 16", grey(DataBuffer.TYPE_USHORT, false, 12), 12),
            Arguments.of("12 bits in 32", grey(DataBuffer.TYPE_INT, false, 12), 12),
            Arguments.of("31 bits in 32", grey(DataBuffer.TYPE_INT, false, 31), 31),
            Arguments.of("8 bits with alpha", grey(DataBuffer.TYPE_BYTE, false, 8, 8), 8),
            Arguments.of("4 bits in 8", grey(DataBuffer.TYPE_BYTE, false, 4), 4));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("greyImages")
    void greyImagesAreReadAndWrittenAsTheirSamplesScaledByTheirDepth(String name, BufferedImage image, int bits) {
        long maximum = (1L << bits) - 1;
        WritableRaster raster = image.getRaster();
        Random random = new Random(bits);
        // Stored samples, the extremes among them, read as levels in every plane.
        long[] samples = new long[PLANE];
        for (int i = 0; i < PLANE; i++) {
            samples[i] = i == 0 ? 0 : i == 1 ? maximum : (long) (random.nextDouble() * (maximum + 1));
            raster.setSample(i % COLS, i / COLS, 0, (int) samples[i]);
        }
        int[] planes = Planes.of(image);
        for (int i = 0; i < PLANE; i++) {
            long level = Math.round(samples[i] * 255.0 / maximum);
            for (int plane = 0; plane < 3; plane++) {
                assertEquals(level, planes[plane * PLANE + i], name + ": sample " + samples[i] + ", plane " + plane);
            }
        }
        // Levels written come back as they went in, where the depth keeps them
        // (at 4 bits, the multiples of 17); 100 was read back as 32 after setRGB.
        int[] levels = new int[3 * PLANE];
        for (int i = 0; i < PLANE; i++) {
            int level = i == 0 ? 100 : i == 1 ? 77 : i == 2 ? 255 : random.nextInt(256);
            if (bits < 8) {
                level = level / 17 * 17;
            }
            levels[i] = level;
            levels[PLANE + i] = level;
            levels[2 * PLANE + i] = level;
        }
        Planes.toImage(levels, image);
        for (int i = 0; i < PLANE; i++) {
            assertEquals(Math.round(levels[i] * maximum / 255.0), Integer.toUnsignedLong(
                raster.getSample(i % COLS, i / COLS, 0)), name + ": the sample of level " + levels[i]);
            for (int band = 1; band < raster.getNumBands(); band++) {
                assertEquals(255, raster.getSample(i % COLS, i / COLS, band), name + ": opaque");
            }
        }
        assertArrayEquals(levels, Planes.of(image), name + ": round trip");
        // Colours become the matcher's grey of them.
        int[] colours = new int[3 * PLANE];
        int[][] rgbGrey = {{255, 0, 0, 77}, {0, 255, 0, 149}, {0, 0, 255, 29}, {10, 200, 30, 124}};
        for (int k = 0; k < rgbGrey.length; k++) {
            colours[k] = rgbGrey[k][0];
            colours[PLANE + k] = rgbGrey[k][1];
            colours[2 * PLANE + k] = rgbGrey[k][2];
        }
        Planes.toImage(colours, image);
        for (int k = 0; k < rgbGrey.length; k++) {
            assertEquals(Math.round(rgbGrey[k][3] * maximum / 255.0), raster.getSample(k, 0, 0),
                name + ": grey of " + Arrays.toString(rgbGrey[k]));
        }
    }

    static Stream<Arguments> greyImagesThatCannotBeConverted() {
        BufferedImage overflowing = grey(DataBuffer.TYPE_USHORT, false, 12);
        overflowing.getRaster().setSample(COLS - 1, ROWS - 1, 0, 65535);  // once read as 4081
        BufferedImage negative = grey(DataBuffer.TYPE_INT, false, 31);
        negative.getRaster().setSample(3, 2, 0, -1);
        return Stream.of(
            Arguments.of("float", grey(DataBuffer.TYPE_FLOAT, false, 32), true),  // once / by zero
            Arguments.of("double", grey(DataBuffer.TYPE_DOUBLE, false, 64), true),
            Arguments.of("32-bit int", grey(DataBuffer.TYPE_INT, false, 32), true),
            Arguments.of("signed short", grey(DataBuffer.TYPE_SHORT, false, 16), true),
            Arguments.of("premultiplied alpha", grey(DataBuffer.TYPE_BYTE, true, 8, 8), true),
            Arguments.of("12 bits holding 65535", overflowing, false),
            Arguments.of("31 bits holding bit 32", negative, false));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("greyImagesThatCannotBeConverted")
    void greyImagesThatCannotBeConvertedAreRefusedAndNothingIsWritten(String name, BufferedImage image,
            boolean alsoForWriting) {
        int[] planes = new int[3 * PLANE];
        Arrays.fill(planes, 7);
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> Planes.into(image, planes));
        assertTrue(e.getMessage().startsWith("Planes.into: "), e.getMessage());
        assertTrue(Arrays.stream(planes).allMatch(v -> v == 7), name + ": planes written");
        assertThrows(IllegalArgumentException.class, () -> Planes.of(image));
        if (alsoForWriting) {
            // A sample past its component is a matter of reading alone.
            Object before = image.getRaster().getDataElements(0, 0, COLS, ROWS, null);
            e = assertThrows(IllegalArgumentException.class, () -> Planes.toImage(new int[3 * PLANE], image));
            assertTrue(e.getMessage().startsWith("Planes.toImage: "), e.getMessage());
            Object after = image.getRaster().getDataElements(0, 0, COLS, ROWS, null);
            assertTrue(Objects.deepEquals(before, after), name + ": image written");
        }
    }

    static Stream<Arguments> badArguments() {
        BufferedImage image = new BufferedImage(COLS, ROWS, BufferedImage.TYPE_INT_RGB);
        int[] good = new int[3 * PLANE];
        int[] hue = new int[3 * PLANE];
        hue[5] = 360;
        int[] negativeBlue = new int[3 * PLANE];
        negativeBlue[3 * PLANE - 1] = -1;
        return Stream.of(
            Arguments.of("of(null)", NullPointerException.class, (Runnable) () -> Planes.of(null)),
            Arguments.of("into(null, planes)", NullPointerException.class,
                (Runnable) () -> Planes.into(null, good)),
            Arguments.of("into(image, null)", NullPointerException.class,
                (Runnable) () -> Planes.into(image, null)),
            Arguments.of("into: one int short", IllegalArgumentException.class,
                (Runnable) () -> Planes.into(image, new int[3 * PLANE - 1])),
            Arguments.of("into: one int over", IllegalArgumentException.class,
                (Runnable) () -> Planes.into(image, new int[3 * PLANE + 1])),
            Arguments.of("toImage(null, rows, cols)", NullPointerException.class,
                (Runnable) () -> Planes.toImage(null, ROWS, COLS)),
            Arguments.of("toImage: rows 0", IllegalArgumentException.class,
                (Runnable) () -> Planes.toImage(new int[0], 0, COLS)),
            Arguments.of("toImage: negative cols", IllegalArgumentException.class,
                (Runnable) () -> Planes.toImage(good, -ROWS, -COLS)),
            Arguments.of("toImage: planes of another size",
                IllegalArgumentException.class, (Runnable) () -> Planes.toImage(good, ROWS, COLS + 1)),
            Arguments.of("toImage: hue 360", IllegalArgumentException.class,
                (Runnable) () -> Planes.toImage(hue, ROWS, COLS)),
            Arguments.of("toImage: blue -1", IllegalArgumentException.class,
                (Runnable) () -> Planes.toImage(negativeBlue, ROWS, COLS)),
            Arguments.of("toImage: too large for an array", IllegalArgumentException.class,
                (Runnable) () -> Planes.toImage(good, 1 << 16, 1 << 16)),
            Arguments.of("toImage(planes, null)", NullPointerException.class,
                (Runnable) () -> Planes.toImage(good, null)),
            Arguments.of("toImage(null, image)", NullPointerException.class,
                (Runnable) () -> Planes.toImage(null, image)),
            Arguments.of("toImage(planes, image): wrong length", IllegalArgumentException.class,
                (Runnable) () -> Planes.toImage(new int[3], image)),
            Arguments.of("toImage(planes, image): hue 360", IllegalArgumentException.class,
                (Runnable) () -> Planes.toImage(hue, image)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("badArguments")
    void badArgumentsAreRefusedAndNothingIsWritten(String name, Class<? extends RuntimeException> thrown,
            Runnable call) {
        RuntimeException e = assertThrows(thrown, call::run);
        assertTrue(e.getMessage().startsWith("Planes."), e.getMessage());
    }

    @Test
    void refusedPlanesLeaveTheImageAsItWas() {
        BufferedImage image = new BufferedImage(COLS, ROWS, BufferedImage.TYPE_INT_RGB);
        image.setRGB(0, 0, 0x123456);
        int[] planes = new int[3 * PLANE];
        planes[PLANE - 1] = 256;
        assertThrows(IllegalArgumentException.class, () -> Planes.toImage(planes, image));
        assertEquals(0x123456, image.getRGB(0, 0) & 0xFFFFFF, "checked before the first pixel is written");
    }
}
