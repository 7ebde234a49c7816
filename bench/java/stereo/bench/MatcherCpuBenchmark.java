package stereo.bench;

import java.io.DataInputStream;
import java.io.FileInputStream;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import stereo.StereoMatcher;

/**
 * The CPU time of the whole process per StereoMatcher.match, every thread
 * counted (the matcher's helper, the JVM's own), next to the wall time: what
 * a match costs a machine, to hold against OpenCV's StereoSGBM on one thread
 * (bench/matcher_bench, which writes the pairs this reads).
 *
 * <pre>MatcherCpuBenchmark PAIR_FOLDER [SECONDS]</pre>
 *
 * Reads PAIR_FOLDER/fronto-ROWSxCOLS-left.ppm and -right.ppm for 480 x 640
 * (128 disparities), 240 x 320 (64) and 120 x 160 (32), matches each pair for SECONDS (default
 * 5) after a second of warm-up, and prints the least and the median of the
 * per-match figures over rounds of a quarter of a second (the process's CPU
 * clock may tick in milliseconds).
 */
public final class MatcherCpuBenchmark {
    private static final long ROUND_NANOS = 250_000_000L;

    public static void main(String[] args) throws IOException {
        String folder = args[0];
        double seconds = args.length > 1 ? Double.parseDouble(args[1]) : 5;
        com.sun.management.OperatingSystemMXBean system =
            (com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();
        System.out.printf("| %-12s | %21s | %21s | %18s |%n", "size", "process CPU ms, least",
            "process CPU ms, median", "wall ms, median");
        System.out.println("|--------------|----------------------:|----------------------:|-------------------:|");
        int[][] sizes = {{480, 640, 128}, {240, 320, 64}, {120, 160, 32}};
        for (int[] size : sizes) {
            int rows = size[0];
            int cols = size[1];
            String name = "fronto-" + rows + "x" + cols;
            int[] left = readPlanar(folder + "/" + name + "-left.ppm", rows, cols);
            int[] right = readPlanar(folder + "/" + name + "-right.ppm", rows, cols);
            float[] disparity = new float[rows * cols];
            byte[] confidence = new byte[rows * cols];
            try (StereoMatcher matcher = new StereoMatcher(rows, cols, size[2])) {
                long warmUpEnd = System.nanoTime() + 1_000_000_000L;
                while (System.nanoTime() < warmUpEnd) {
                    matcher.match(left, right, disparity, confidence);
                }
                java.util.List<Double> cpu = new java.util.ArrayList<>();
                java.util.List<Double> wall = new java.util.ArrayList<>();
                long end = System.nanoTime() + (long) (seconds * 1e9);
                while (System.nanoTime() < end) {
                    long cpuBefore = system.getProcessCpuTime();
                    long wallBefore = System.nanoTime();
                    int matches = 0;
                    while (System.nanoTime() - wallBefore < ROUND_NANOS) {
                        matcher.match(left, right, disparity, confidence);
                        ++matches;
                    }
                    wall.add((System.nanoTime() - wallBefore) / 1e6 / matches);
                    cpu.add((system.getProcessCpuTime() - cpuBefore) / 1e6 / matches);
                }
                java.util.Collections.sort(cpu);
                java.util.Collections.sort(wall);
                System.out.printf("| %-12s | %21.2f | %21.2f | %18.2f |%n", rows + "x" + cols + "/d" + size[2],
                    cpu.get(0), cpu.get(cpu.size() / 2), wall.get(wall.size() / 2));
            }
        }
    }

    /** A binary PPM (P6, maxval 255) of rows x cols as planar RGB. */
    private static int[] readPlanar(String path, int rows, int cols) throws IOException {
        try (DataInputStream in = new DataInputStream(new FileInputStream(path))) {
            String[] header = new String[4];
            for (int i = 0; i < 4; ++i) {
                StringBuilder token = new StringBuilder();
                int c = in.read();
                while (Character.isWhitespace(c)) {
                    c = in.read();
                }
                while (c >= 0 && !Character.isWhitespace(c)) {
                    token.append((char) c);
                    c = in.read();
                }
                header[i] = token.toString();
            }
            if (!header[0].equals("P6") || Integer.parseInt(header[1]) != cols || Integer.parseInt(header[2]) != rows
                || !header[3].equals("255")) {
                throw new IOException(path + " is not a " + cols + " x " + rows + " binary PPM");
            }
            byte[] pixels = new byte[rows * cols * 3];
            in.readFully(pixels);
            int plane = rows * cols;
            int[] planar = new int[3 * plane];
            for (int i = 0; i < plane; ++i) {
                for (int c = 0; c < 3; ++c) {
                    planar[c * plane + i] = pixels[3 * i + c] & 0xff;
                }
            }
            return planar;
        }
    }
}
