package stereo.bench;

import java.lang.management.ManagementFactory;
import stereo.StereoCamera;
import stereo.brimlet;

/**
 * An open camera streaming colour, disparity and confidence at a size of the
 * caller's choice, with whatever pacing the simulated camera is given
 * (SIMCAM_FRAME_RATE).
 *
 * <pre>DepthStreamBenchmark [SECONDS [ROWS COLS]]</pre>
 *
 * Opens the camera at ROWS x COLS (default 480 x 640), grabs RGB frames with
 * their disparity and confidence for SECONDS (default 5) after a warm-up, and
 * prints frames per second, milliseconds per frame, the process's CPU time per
 * frame (every thread) and, without pacing, the bytes the calling thread
 * allocated per grab.
 */
public final class DepthStreamBenchmark {
    public static void main(String[] args) {
        double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 5;
        int rows = args.length > 2 ? Integer.parseInt(args[1]) : 480;
        int cols = args.length > 2 ? Integer.parseInt(args[2]) : 640;
        String rate = System.getenv("SIMCAM_FRAME_RATE");
        boolean paced = rate != null && !rate.isEmpty() && !rate.equals("0");
        try (StereoCamera camera = StereoCamera.open(rows, cols)) {
            int[] planes = new int[3 * rows * cols];
            float[] disparity = new float[rows * cols];
            byte[] confidence = new byte[rows * cols];
            for (int i = 0; i < 20; i++) {
                camera.grabInto(planes, brimlet.RGB, disparity, confidence);
            }
            com.sun.management.OperatingSystemMXBean os =
                (com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();
            long budget = (long) (seconds * 1e9);
            long cpuBefore = os.getProcessCpuTime();
            long start = System.nanoTime();
            long frames = 0;
            long elapsed;
            do {
                camera.grabInto(planes, brimlet.RGB, disparity, confidence);
                frames++;
                elapsed = System.nanoTime() - start;
            } while (elapsed < budget || frames < 3);
            double cpu = (os.getProcessCpuTime() - cpuBefore) / 1e6 / frames;
            System.out.printf("%d x %d, %d disparities, SIMCAM_FRAME_RATE=%s: %.1f frames/s, %.2f ms per frame,"
                + " %.2f ms of process CPU per frame%n", rows, cols, camera.disparities(), paced ? rate : "unset",
                frames * 1e9 / elapsed, elapsed / 1e6 / frames, cpu);
            if (paced) {
                System.out.println("allocated per grab: measured without pacing");
                return;
            }
            com.sun.management.ThreadMXBean threads =
                (com.sun.management.ThreadMXBean) ManagementFactory.getThreadMXBean();
            long thread = Thread.currentThread().getId();
            int counted = 200;
            long before = threads.getThreadAllocatedBytes(thread);
            for (int i = 0; i < counted; i++) {
                camera.grabInto(planes, brimlet.RGB, disparity, confidence);
            }
            long bytes = threads.getThreadAllocatedBytes(thread) - before;
            System.out.printf("allocated per grab with disparity and confidence: %.1f bytes (%d over %d frames)%n",
                (double) bytes / counted, bytes, counted);
        }
    }

    private DepthStreamBenchmark() {}
}
