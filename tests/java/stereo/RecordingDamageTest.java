package stereo;

class RecordingDamageTest {
}
