package stereo;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static stereo.TestFrames.COLS;
import static stereo.TestFrames.HSV;
import static stereo.TestFrames.RGB;
import static stereo.TestFrames.ROWS;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** An open camera in this JVM against the simulated camera's built-in scene (15 frames a second by its clock). */
class StereoCameraTest {
    /** The simulated camera's clock runs at 15 frames a second when nothing paces it. */
    private static final double FRAME_PERIOD_MICROS = 1e6 / 15;

    private StereoCamera camera;

    @AfterEach
    void closeCamera() {
        if (camera != null) {
            camera.close();
        }
    }

    @ParameterizedTest(name = "mode {0}")
    @ValueSource(ints = {RGB, HSV})
    void framesEqualCppGrabImagesAndGrabIntoEqualsGrab(int mode) {
        int[] expected = new brimlet().cppGrabImage(null, false, mode);
        camera = StereoCamera.open();
        assertEquals(ROWS, camera.rows());
        assertEquals(COLS, camera.cols());
        assertArrayEquals(expected, camera.grab(mode));
        int[] planes = new int[3 * ROWS * COLS];
        Arrays.fill(planes, -7);
        for (int frame = 0; frame < 3; frame++) {
            camera.grabInto(planes, mode);
            assertArrayEquals(expected, planes, "frame " + frame);
        }
    }

    @Test
    void timeStampsAdvanceByOneFramePeriodAcrossWholeSeconds() {
        camera = StereoCamera.open();
        camera.grab(RGB);
        long previous = camera.timestampMicros();
        int[] planes = new int[3 * ROWS * COLS];
        // More than a second of the camera's time: its seconds and
        // microseconds fields both change, however the stamps fall.
        for (int frame = 0; frame < 20; frame++) {
            camera.grabInto(planes, frame % 2);
            long stamp = camera.timestampMicros();
            assertEquals(FRAME_PERIOD_MICROS, stamp - previous, 1.0, "frame " + frame);
            previous = stamp;
        }
    }

    @ParameterizedTest(name = "{0} x {1}")
    @CsvSource({"1, 1", "37, 53", "960, 1280"})
    void anySizeUpToTheStreamingSizeGivesThatManyPixels(int rows, int cols) {
        camera = StereoCamera.open(rows, cols);
        assertEquals(rows, camera.rows());
        assertEquals(cols, camera.cols());
        int[] rgb = camera.grab(RGB);
        assertEquals(3 * rows * cols, rgb.length);
        int plane = rows * cols;
        int[] topLeft = {rgb[0], rgb[plane], rgb[2 * plane]};
        if (rows >= 10 && cols >= 10) {
            // The built-in scene's top-left patch: red 30, green 20, blue 10.
            assertArrayEquals(new int[] {30, 20, 10}, topLeft);
        }
        int[] hsv = camera.grab(HSV);
        assertArrayEquals(TestFrames.hsv(topLeft[0], topLeft[1], topLeft[2]),
                new int[] {hsv[0], hsv[plane], hsv[2 * plane]});
    }

    @ParameterizedTest(name = "{0} x {1}")
    @CsvSource({"0, 1", "1, 0", "-1, 320", "240, -5", "961, 1", "1, 1281", "2147483647, 2147483647",
        "-2147483648, 1"})
    void aSizeOutOfRangeIsRefusedAndTheCameraStaysFree(int rows, int cols) {
        IllegalArgumentException e = assertThrows(IllegalArgumentException.class, () -> StereoCamera.open(rows, cols));
        assertTrue(e.getMessage().contains(rows + " x " + cols) && e.getMessage().contains("1 x 1"), e.getMessage());
        camera = StereoCamera.open();
        assertEquals(3 * ROWS * COLS, camera.grab(RGB).length);
    }

    @Test
    void anOpenCameraHoldsTheCameraAgainstOpenAndCppGrabImage() {
        camera = StereoCamera.open();
        IllegalStateException second = assertThrows(IllegalStateException.class, StereoCamera::open);
        assertTrue(second.getMessage().contains("held"), second.getMessage());
        IllegalStateException oneShot = assertThrows(IllegalStateException.class,
                () -> new brimlet().cppGrabImage(null, false, RGB));
        assertTrue(oneShot.getMessage().contains("held"), oneShot.getMessage());
        // The refused calls left the open camera as it was.
        assertEquals(3 * ROWS * COLS, camera.grab(RGB).length);
        camera.close();
        assertEquals(3 * ROWS * COLS, new brimlet().cppGrabImage(null, false, RGB).length);
        camera = StereoCamera.open();
        assertEquals(3 * ROWS * COLS, camera.grab(HSV).length);
    }

    @Test
    void closeIsIdempotentAndEveryUseAfterItIsRefused() {
        camera = StereoCamera.open();
        camera.close();
        camera.close();
        int[] planes = new int[3 * ROWS * COLS];
        List<Runnable> uses = List.of(() -> camera.grab(RGB), () -> camera.grabInto(planes, RGB),
                () -> camera.timestampMicros());
        for (Runnable use : uses) {
            IllegalStateException e = assertThrows(IllegalStateException.class, use::run);
            assertEquals("StereoCamera: the camera is closed", e.getMessage());
        }
        // A wrong array on a closed camera: the closed camera is the news.
        assertThrows(IllegalStateException.class, () -> camera.grabInto(new int[1], RGB));
    }

    @Test
    void aWrongArrayIsRefusedWithoutTouchingIt() {
        camera = StereoCamera.open();
        for (int length : new int[] {0, 1, 3 * ROWS * COLS - 1, 3 * ROWS * COLS + 1, ROWS * COLS}) {
            int[] planes = new int[length];
            Arrays.fill(planes, 5);
            IllegalArgumentException e = assertThrows(IllegalArgumentException.class,
                    () -> camera.grabInto(planes, RGB));
            assertTrue(e.getMessage().contains(Integer.toString(3 * ROWS * COLS)), e.getMessage());
            assertTrue(Arrays.stream(planes).allMatch(v -> v == 5), "length " + length + " was written");
        }
        assertThrows(NullPointerException.class, () -> camera.grabInto(null, RGB));
        assertEquals(3 * ROWS * COLS, camera.grab(RGB).length);
    }

    @Test
    void threadsSharingOneCameraTakeTurnsAndEachGetsWholeFrames() throws Exception {
        int[] rgb = new brimlet().cppGrabImage(null, false, RGB);
        int[] hsv = new brimlet().cppGrabImage(null, false, HSV);
        camera = StereoCamera.open();
        int threads = 6;
        int frames = 20;
        CountDownLatch start = new CountDownLatch(1);
        ExecutorService pool = Executors.newFixedThreadPool(threads);
        try {
            List<Future<List<String>>> results = new ArrayList<>();
            for (int t = 0; t < threads; t++) {
                int mode = t % 2 == 0 ? RGB : HSV;
                results.add(pool.submit(() -> {
                    List<String> wrong = new ArrayList<>();
                    int[] planes = new int[3 * ROWS * COLS];
                    start.await();
                    for (int frame = 0; frame < frames; frame++) {
                        camera.grabInto(planes, mode);
                        if (!Arrays.equals(mode == RGB ? rgb : hsv, planes)) {
                            wrong.add("mode " + mode + " frame " + frame);
                        }
                    }
                    return wrong;
                }));
            }
            start.countDown();
            List<String> wrong = new ArrayList<>();
            for (Future<List<String>> result : results) {
                wrong.addAll(result.get());
            }
            assertEquals(List.of(), wrong);
        } finally {
            pool.shutdown();
        }
        // Every frame was grabbed once: the clock moved by one period per frame.
        long before = camera.timestampMicros();
        camera.grab(RGB);
        assertEquals(FRAME_PERIOD_MICROS, camera.timestampMicros() - before, 1.0);
    }

    @Test
    void aCameraNobodyClosesIsClosedByTheCleaner() throws Exception {
        openAndDrop();
        // The cleaner closes it once the garbage collector finds it unreachable.
        long deadline = System.nanoTime() + 120_000_000_000L;  // a bound on a hang, not a speed goal
        while (true) {
            System.gc();
            try {
                camera = StereoCamera.open();
                break;
            } catch (IllegalStateException held) {
                assertTrue(System.nanoTime() < deadline, "the unreachable camera was never closed");
                Thread.sleep(20);
            }
        }
        assertEquals(3 * ROWS * COLS, camera.grab(RGB).length);
    }

    private static void openAndDrop() {
        StereoCamera dropped = StereoCamera.open();
        dropped.grab(RGB);
    }
}
