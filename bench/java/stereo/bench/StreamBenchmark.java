package stereo.bench;

import java.lang.management.ManagementFactory;
import stereo.StereoCamera;
import stereo.brimlet;

/**
 * An open camera against one cppGrabImage call per frame, from Java, with
 * whatever pacing the simulated camera is given (SIMCAM_FRAME_RATE,
 * SIMCAM_OPEN_MS).
 *
 * <pre>StreamBenchmark [SECONDS]</pre>
 *
 * For each mode (RGB, HSV) runs each way for SECONDS (default 5) after a
 * short warm-up and prints frames per second and milliseconds per frame: one
 * cppGrabImage per frame, an open camera's grabInto, grabInto with the
 * frame's disparity, and with its disparity and confidence; then the bytes
 * the calling thread allocated per grabInto, each of those three ways, over
 * many frames (only without pacing).
 */
public final class StreamBenchmark {
    public static void main(String[] args) {
        double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 5;
        long budget = (long) (seconds * 1e9);
        String pacing = "SIMCAM_FRAME_RATE=" + env("SIMCAM_FRAME_RATE") + " SIMCAM_OPEN_MS=" + env("SIMCAM_OPEN_MS");
        System.out.printf("%s x %s frames, %s, %.1f s per figure%n", brimlet.ROWS, brimlet.COLS, pacing, seconds);
        System.out.printf("| %-4s | %-30s | %10s | %12s |%n", "mode", "way", "frames/s", "ms per frame");
        System.out.printf("|------|--------------------------------|-----------:|-------------:|%n");
        for (int mode : new int[] {1, 0}) {
            String name = mode == 1 ? "RGB" : "HSV";
            brimlet oneShot = new brimlet();
            oneShot.cppGrabImage(null, false, mode);
            double[] calls = rate(budget, () -> oneShot.cppGrabImage(null, false, mode));
            print(name, "cppGrabImage per frame", calls);
            try (StereoCamera camera = StereoCamera.open()) {
                int[] planes = new int[3 * camera.rows() * camera.cols()];
                for (int i = 0; i < 5; i++) {
                    camera.grabInto(planes, mode);
                }
                double[] stream = rate(budget, () -> camera.grabInto(planes, mode));
                print(name, "open camera, grabInto", stream);
                System.out.printf("|      | open camera / cppGrabImage     | %9.1fx |              |%n",
                    stream[0] / calls[0]);
                float[] disparity = new float[camera.rows() * camera.cols()];
                for (int i = 0; i < 5; i++) {
                    camera.grabInto(planes, mode, disparity);
                }
                double[] depth = rate(budget, () -> camera.grabInto(planes, mode, disparity));
                print(name, "grabInto with disparity", depth);
                byte[] confidence = new byte[camera.rows() * camera.cols()];
                for (int i = 0; i < 5; i++) {
                    camera.grabInto(planes, mode, disparity, confidence);
                }
                double[] trusted = rate(budget, () -> camera.grabInto(planes, mode, disparity, confidence));
                print(name, "with disparity and confidence", trusted);
            }
        }
        // A paced camera would make the thousands of frames this needs take minutes.
        if (env("SIMCAM_FRAME_RATE").equals("unset") || env("SIMCAM_FRAME_RATE").equals("0")) {
            allocationPerGrabInto();
        } else {
            System.out.println("allocated per grabInto: measured without pacing");
        }
    }

    private static String env(String name) {
        String value = System.getenv(name);
        return value == null || value.isEmpty() ? "unset" : value;
    }

    /** Runs work for at least budget nanoseconds (and at least 3 times): {frames per second, ms per frame}. */
    private static double[] rate(long budget, Runnable work) {
        long start = System.nanoTime();
        long frames = 0;
        long elapsed;
        do {
            work.run();
            frames++;
            elapsed = System.nanoTime() - start;
        } while (elapsed < budget || frames < 3);
        return new double[] {frames * 1e9 / elapsed, elapsed / 1e6 / frames};
    }

    private static void print(String mode, String way, double[] figures) {
        System.out.printf("| %-4s | %-30s | %10.1f | %12.2f |%n", mode, way, figures[0], figures[1]);
    }

    /** Bytes the calling thread allocates per grabInto, after the JIT has settled. */
    private static void allocationPerGrabInto() {
        com.sun.management.ThreadMXBean threads = (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
        long thread = Thread.currentThread().getId();
        try (StereoCamera camera = StereoCamera.open()) {
            int[] planes = new int[3 * camera.rows() * camera.cols()];
            float[] disparity = new float[camera.rows() * camera.cols()];
            byte[] confidence = new byte[camera.rows() * camera.cols()];
            String[] ways = {"", " with disparity", " with disparity and confidence"};
            for (int way = 0; way < ways.length; way++) {
                float[] depth = way == 0 ? null : disparity;
                byte[] trust = way == 2 ? confidence : null;
                int warmUp = depth == null ? 2000 : 200;
                for (int i = 0; i < warmUp; i++) {
                    grab(camera, planes, i % 2, depth, trust);
                }
                int frames = depth == null ? 1000 : 200;
                long before = threads.getThreadAllocatedBytes(thread);
                for (int i = 0; i < frames; i++) {
                    grab(camera, planes, i % 2, depth, trust);
                }
                long bytes = threads.getThreadAllocatedBytes(thread) - before;
                System.out.printf("allocated per grabInto%s: %.1f bytes (%d bytes over %d frames; one int[] of the"
                    + " frame is %d bytes)%n", ways[way], (double) bytes / frames, bytes, frames,
                    16 + 4L * planes.length);
            }
        }
    }

    /** The three-argument grab without a confidence, the four-argument one with it. */
    private static void grab(StereoCamera camera, int[] planes, int mode, float[] disparity, byte[] confidence) {
        if (confidence == null) {
            camera.grabInto(planes, mode, disparity);
        } else {
            camera.grabInto(planes, mode, disparity, confidence);
        }
    }

    private StreamBenchmark() {}
}
