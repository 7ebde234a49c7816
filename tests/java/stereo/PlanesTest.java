package stereo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.awt.image.WritableRaster;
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

    @Test
    void aGreyImageGivesItsStoredLevelInEveryPlane() {
        BufferedImage image = new BufferedImage(COLS, ROWS, BufferedImage.TYPE_BYTE_GRAY);
        WritableRaster raster = image.getRaster();
        Random random = new Random(7);
        int[] levels = new int[PLANE];
        for (int i = 0; i < PLANE; i++) {
            levels[i] = random.nextInt(256);
            raster.setSample(i % COLS, i / COLS, 0, levels[i]);
        }
        int[] planes = Planes.of(image);
        for (int i = 0; i < PLANE; i++) {
            for (int plane = 0; plane < 3; plane++) {
                assertEquals(levels[i], planes[plane * PLANE + i], "pixel " + i + ", plane " + plane);
            }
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
