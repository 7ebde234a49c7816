package stereo.demo;

import java.awt.AWTException;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.Toolkit;
import java.awt.event.InputEvent;
import java.io.File;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Supplier;
import javax.imageio.ImageIO;
import javax.swing.SwingUtilities;
import stereo.StereoCamera;

/**
 * java stereo.demo.LiveViewerDriver PICTURES SCREENSHOT ROW,COLUMN
 *
 * <p>Runs the live viewer as a user would, with a robot at the screen: once
 * PICTURES pictures were shown it writes a screenshot of the window to
 * SCREENSHOT (PNG) and prints the depth pane's caption with its width and the
 * pane's and the objects framed in the picture shown, one line each
 * ({@code LiveViewer: blob red: 6260 px, rows 0-78, ...}); then it clicks
 * that pixel of the RGB frame, closes the window as its close button does,
 * and once the viewer has ended opens the camera again (a camera still held
 * would refuse). Nothing waits for a time.
 */
public final class LiveViewerDriver {
    public static void main(String[] args) {
        int pictures = Integer.parseInt(args[0]);
        String screenshot = args[1];
        String[] at = args[2].split(",");
        int row = Integer.parseInt(at[0].trim());
        int col = Integer.parseInt(at[1].trim());
        int status = LiveViewer.run(viewer -> {
            viewer.listBlobs();
            Thread robotThread = new Thread(() -> drive(viewer, pictures, screenshot, row, col), "robot");
            robotThread.setDaemon(true);
            robotThread.start();
        });
        if (status == 0) {
            StereoCamera.open().close();
            System.out.println("LiveViewer: the camera opens again");
        }
        System.exit(status);
    }

    private static void drive(LiveViewer viewer, int pictures, String screenshot, int row, int col) {
        try {
            Robot robot = new Robot();
            while (viewer.painted() < pictures && !viewer.closed()) {
                robot.delay(20);
            }
            robot.waitForIdle();
            Toolkit.getDefaultToolkit().sync();
            Rectangle window = onEventThread(() -> new Rectangle(viewer.frame().getLocationOnScreen(),
                viewer.frame().getSize()));
            ImageIO.write(robot.createScreenCapture(window), "png", new File(screenshot));
            System.out.println("LiveViewer: " + onEventThread(viewer::depthCaption));
            List<String> blobs = viewer.blobsShown();
            for (String blob : blobs) {
                System.out.println("LiveViewer: " + blob);
            }
            Point pixel = onEventThread(() -> viewer.onScreen(row, col));
            robot.mouseMove(pixel.x, pixel.y);
            robot.mousePress(InputEvent.BUTTON1_DOWN_MASK);
            robot.mouseRelease(InputEvent.BUTTON1_DOWN_MASK);
            robot.waitForIdle();
        } catch (AWTException | IOException | InvocationTargetException | RuntimeException e) {
            System.err.println("LiveViewerDriver: " + e);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
        viewer.closeWindow();
    }

    private static <T> T onEventThread(Supplier<T> work) throws InterruptedException, InvocationTargetException {
        AtomicReference<T> result = new AtomicReference<>();
        SwingUtilities.invokeAndWait(() -> result.set(work.get()));
        return result.get();
    }

    private LiveViewerDriver() {}
}
