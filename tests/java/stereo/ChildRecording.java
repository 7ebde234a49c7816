package stereo;

import java.nio.file.Path;
import java.util.Arrays;

/**
 * Runs in a child JVM that the test kills: opens the camera, records to FILE
 * and grabs until it is killed, printing after each grab a line
 * {@code STAMP HASH} (the frame's time stamp and the hash of its RGB planes).
 */
public final class ChildRecording {
    public static void main(String[] args) {
        StereoCamera camera = StereoCamera.open();
        camera.startRecording(Path.of(args[0]));
        int[] planes = new int[3 * camera.rows() * camera.cols()];
        while (true) {
            camera.grabInto(planes, 1);
            System.out.println(camera.timestampMicros() + " " + Arrays.hashCode(planes));
            System.out.flush();
        }
    }

    private ChildRecording() {}
}
