package stereo;

import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicReference;

/**
 * Runs in a child JVM whose camera stops delivering after its first frame
 * (SIMCAM_STALL=1): opens the camera, grabs that frame, then blocks in a grab
 * and ends it one way, writing one line per event to OUTFILE. Prints nothing.
 *
 * <pre>
 * ChildStall OUTFILE timeout     a grab with a 300 ms timeout; then another one
 * ChildStall OUTFILE close [TIMEOUT]      a grab without end (one hour, or TIMEOUT), closed from another thread
 * ChildStall OUTFILE interrupt [TIMEOUT]  a grab without end, its thread interrupted
 * </pre>
 *
 * TIMEOUT is a duration as {@link Duration#parse} reads it, such as
 * {@code PT1H}.
 *
 * Lines: {@code grab: LABEL | MESSAGE} for the blocked grab's exception,
 * {@code interrupted: true|false} (the status after it), {@code again: ...}
 * for a later grab, {@code closed} and finally {@code done}.
 */
public final class ChildStall {
    public static void main(String[] args) throws Exception {
        Path out = Path.of(args[0]);
        List<String> lines = new ArrayList<>();
        Duration withoutEnd = args.length > 2 ? Duration.parse(args[2]) : Duration.ofHours(1);
        StereoCamera camera = StereoCamera.open(1, 1);
        int[] planes = new int[3];
        camera.grabInto(planes, 1);
        switch (args[1]) {
            case "timeout" -> {
                camera.setGrabTimeout(Duration.ofMillis(300));
                lines.add(grab(camera, planes));
                lines.add("again: " + grab(camera, planes));
                camera.close();
                lines.add("closed");
            }
            case "close" -> {
                camera.setGrabTimeout(withoutEnd);
                AtomicReference<String> result = new AtomicReference<>();
                Thread grabber = new Thread(() -> result.set(grab(camera, planes)));
                grabber.start();
                waitUntilWaiting(grabber);
                camera.close();
                lines.add("closed");
                grabber.join();
                lines.add(result.get());
            }
            case "interrupt" -> {
                camera.setGrabTimeout(withoutEnd);
                AtomicReference<String> result = new AtomicReference<>();
                CountDownLatch done = new CountDownLatch(1);
                Thread grabber = new Thread(() -> {
                    result.set(grab(camera, planes));
                    result.set(result.get() + "\ninterrupted: " + Thread.currentThread().isInterrupted());
                    done.countDown();
                });
                grabber.start();
                waitUntilWaiting(grabber);
                grabber.interrupt();
                done.await();
                lines.addAll(List.of(result.get().split("\n")));
                camera.setGrabTimeout(Duration.ofMillis(200));
                lines.add("again: " + grab(camera, planes));
                camera.close();
                lines.add("closed");
            }
            default -> throw new IllegalArgumentException(args[1]);
        }
        lines.add("done");
        Files.write(out, lines);
    }

    private static String grab(StereoCamera camera, int[] planes) {
        try {
            camera.grabInto(planes, 1);
            return "grab: a frame";
        } catch (StereoCameraException e) {
            return "grab: " + e.label() + " | " + e.getMessage();
        }
    }

    /** Waits until the thread is inside the grab's native wait, or has ended. */
    private static void waitUntilWaiting(Thread grabber) throws InterruptedException {
        while (grabber.isAlive()) {
            for (StackTraceElement frame : grabber.getStackTrace()) {
                if (frame.getMethodName().equals("nativeGrabInto")) {
                    return;
                }
            }
            Thread.sleep(5);
        }
    }

    private ChildStall() {}
}
