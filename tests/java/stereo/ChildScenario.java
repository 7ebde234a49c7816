package stereo;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;

/**
 * Runs in a child JVM for the tests that need more than one plain call (see
 * {@link ChildGrab}); writes what happened, one line per call, to OUTFILE and
 * prints nothing, so stdout is the library's alone.
 *
 * <pre>
 * ChildScenario OUTFILE threads THREADS CALLS   many threads calling at once
 * ChildScenario OUTFILE full-heap               a call with the Java heap full, then one with room
 * ChildScenario OUTFILE memory THREADS CALLS     VmRSS in kB after one thread's calls, then after THREADS threads'
 * ChildScenario OUTFILE matchers THREADS CALLS   CALLS calls while THREADS threads make, use and close matchers
 * </pre>
 */
public final class ChildScenario {
    /** The heap's filling, static so that nothing can take it for dead before the call. */
    private static Object[] chain;

    public static void main(String[] args) throws Exception {
        Path out = Path.of(args[0]);
        switch (args[1]) {
            case "threads" -> threads(out, Integer.parseInt(args[2]), Integer.parseInt(args[3]));
            case "full-heap" -> fullHeap(out);
            case "memory" -> memory(out, Integer.parseInt(args[2]), Integer.parseInt(args[3]));
            case "matchers" -> callsWhileMatchersAreMade(out, Integer.parseInt(args[2]), Integer.parseInt(args[3]));
            default -> throw new IllegalArgumentException(args[1]);
        }
    }

    private static void memory(Path out, int threads, int calls) throws Exception {
        callFromThreads(1, calls);
        long oneThread = ProcessSample.vmRssKb();
        callFromThreads(threads, calls);
        long manyThreads = ProcessSample.vmRssKb();
        Files.write(out, List.of(Long.toString(oneThread), Long.toString(manyThreads)));
    }

    private static void threads(Path out, int threads, int calls) throws Exception {
        callFromThreads(threads, calls);
        Files.writeString(out, "all returned\n");
    }

    private static void callFromThreads(int threads, int calls) throws Exception {
        CountDownLatch start = new CountDownLatch(1);
        List<Thread> started = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            int mode = t % 2;
            Thread thread = new Thread(() -> {
                try {
                    start.await();
                    for (int call = 0; call < calls; call++) {
                        new brimlet().cppGrabImage(null, false, mode);
                    }
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            });
            thread.start();
            started.add(thread);
        }
        start.countDown();
        for (Thread thread : started) {
            thread.join();
        }
    }

    /**
     * One-shot calls on this thread while others make, use and close small
     * matchers without pause, so that a failing call ends the process while
     * the library is busy on other threads.
     */
    private static void callsWhileMatchersAreMade(Path out, int threads, int calls) throws Exception {
        CountDownLatch matching = new CountDownLatch(threads);
        int rows = 60;
        int cols = 80;
        for (int t = 0; t < threads; t++) {
            Thread thread = new Thread(() -> {
                int[] left = new int[3 * rows * cols];
                int[] right = new int[3 * rows * cols];
                for (int i = 0; i < left.length; i++) {
                    left[i] = (i * 7919) % 251;
                    right[i] = left[Math.max(i - 3, 0)];
                }
                float[] disparity = new float[rows * cols];
                boolean counted = false;
                while (true) {
                    try (StereoMatcher matcher = new StereoMatcher(rows, cols, 16)) {
                        matcher.match(left, right, disparity);
                    }
                    if (!counted) {
                        matching.countDown();
                        counted = true;
                    }
                }
            });
            thread.setDaemon(true);
            thread.start();
        }
        matching.await();
        brimlet camera = new brimlet();
        for (int call = 0; call < calls; call++) {
            camera.cppGrabImage(null, false, 1);
        }
        Files.writeString(out, "all returned\n");
    }

    private static void fullHeap(Path out) throws IOException {
        brimlet camera = new brimlet();
        // Filled down to a few bytes: chunks of falling size, each holding the
        // chain so far, so no growing list needs room of its own.
        for (int size = 1 << 16; size >= 16; size /= 4) {
            try {
                while (true) {
                    chain = new Object[] {chain, new int[size]};
                }
            } catch (OutOfMemoryError full) {
                // no room left for this size
            }
        }
        // What was freed after the fill (the errors it threw, say) could
        // still hold the call's array: hold arrays of that very size until
        // the heap has room for none, so the call's own allocation fails too.
        int wanted = 3 * brimlet.ROWS * brimlet.COLS;
        while (true) {
            Object[] holder;
            try {
                holder = new Object[2];
                holder[1] = new int[wanted];
            } catch (OutOfMemoryError full) {
                break;
            }
            holder[0] = chain;
            chain = holder;
        }
        int[] planes = null;
        boolean outOfMemory = false;
        try {
            planes = camera.cppGrabImage(null, false, 1);
        } catch (OutOfMemoryError expected) {
            outOfMemory = true;
        }
        chain = null;
        String first = outOfMemory ? "OutOfMemoryError" : "returned " + planes.length;
        Files.write(out, List.of(first, "returned " + camera.cppGrabImage(null, false, 1).length));
    }

    private ChildScenario() {}
}
