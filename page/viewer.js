// The viewer of a page that velorin-mesh writes (-f html): the piece's GLB, held in the page as
// base64, shown lit on a neutral ground, turned, zoomed and panned with mouse or touch, and cut
// away along its axis on a button. Nothing is fetched: the page works from a file.
import {
  BackSide,
  Box3,
  Color,
  DirectionalLight,
  HemisphereLight,
  Mesh,
  MeshBasicMaterial,
  PerspectiveCamera,
  Plane,
  Scene,
  Vector3,
  WebGLRenderer,
} from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

const BACKGROUND = 0xe4e4e2;
const FIELD_OF_VIEW = 30; // degrees, vertical
const ELEVATION = (20 * Math.PI) / 180;
const AZIMUTH = (30 * Math.PI) / 180;
const FILL = 0.86; // of the view's height or width that the piece's box takes at load
const AXIS = new Vector3(0, 1, 0); // glTF's up, along which velorin-mesh turns the piece

const view = document.getElementById('view');
const canvas = document.getElementById('canvas');
const statusLine = document.getElementById('status');
const cutButton = document.getElementById('cut');
const pieceName = document.body.dataset.piece;

function fail(message) {
  statusLine.textContent = message;
  statusLine.hidden = false;
  document.title = `${pieceName} (not shown)`;
}

function meshBytes() {
  const text = atob(document.getElementById('mesh').textContent.trim());
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes.buffer;
}

// velorin-render's rule: the piece colour's complement, or red where that is too close to grey.
function capColor(color) {
  const k = [1 - color.r, 1 - color.g, 1 - color.b];
  const far = (k[0] - color.r) ** 2 + (k[1] - color.g) ** 2 + (k[2] - color.b) ** 2;
  return far < 0.3 ? new Color(0.85, 0.1, 0.1) : new Color(k[0], k[1], k[2]);
}

// Each surface clipped by `plane`, and its back faces, seen only through the cut, drawn flat in
// the cap colour: the cut surface of a closed mesh appears filled.
function addCaps(root, plane) {
  const meshes = [];
  root.traverse((object) => {
    if (object.isMesh) meshes.push(object);
  });
  return meshes.map((object) => {
    object.material.clippingPlanes = [plane];
    const cap = new Mesh(
      object.geometry,
      new MeshBasicMaterial({
        color: capColor(object.material.color),
        side: BackSide,
        clippingPlanes: [plane],
      }),
    );
    cap.visible = false;
    object.add(cap);
    return cap;
  });
}

// The camera's distance from the box's centre at which every corner of the box lies within FILL
// of the view, seen from `direction`.
function framingDistance(box, camera, direction) {
  const centre = box.getCenter(new Vector3());
  const right = new Vector3().crossVectors(AXIS, direction).normalize();
  const up = new Vector3().crossVectors(direction, right);
  const tanY = Math.tan((camera.fov * Math.PI) / 360) * FILL;
  const tanX = tanY * camera.aspect;
  let distance = 0;
  for (let corner = 0; corner < 8; ++corner) {
    const p = new Vector3(
      corner & 1 ? box.max.x : box.min.x,
      corner & 2 ? box.max.y : box.min.y,
      corner & 4 ? box.max.z : box.min.z,
    ).sub(centre);
    const toward = p.dot(direction);
    distance = Math.max(
      distance,
      toward + Math.abs(p.dot(right)) / tanX,
      toward + Math.abs(p.dot(up)) / tanY,
    );
  }
  return distance;
}

function show(root) {
  const renderer = new WebGLRenderer({ canvas, antialias: true });
  renderer.setPixelRatio(window.devicePixelRatio);
  renderer.localClippingEnabled = true;
  const scene = new Scene();
  scene.background = new Color(BACKGROUND);
  scene.add(root);
  scene.add(new HemisphereLight(0xffffff, 0x6e6e68, 1.7));
  const camera = new PerspectiveCamera(FIELD_OF_VIEW, 1, 1e-6, 1);
  // The key light stays above and to the left of the viewer however the piece is turned, a fill
  // light to the right.
  const key = new DirectionalLight(0xffffff, 1.9);
  key.position.set(-1, 1.2, 1);
  const fill = new DirectionalLight(0xffffff, 0.5);
  fill.position.set(1.2, 0.2, 0.6);
  camera.add(key, fill);
  scene.add(camera);

  const box = new Box3().setFromObject(root);
  const size = box.getSize(new Vector3()).length();
  // Farther from the origin than any point of the piece: a plane this far behind it clips nothing.
  const reach = box.min.length() + box.max.length();
  const plane = new Plane(new Vector3(0, 0, -1), 0);
  const caps = addCaps(root, plane);
  const controls = new OrbitControls(camera, canvas);
  controls.target.copy(box.getCenter(new Vector3()));
  controls.listenToKeyEvents(window);
  let cut = window.location.hash === '#cut';

  function resize() {
    const width = Math.max(1, view.clientWidth);
    const height = Math.max(1, view.clientHeight);
    renderer.setSize(width, height, false);
    camera.aspect = width / height;
    camera.updateProjectionMatrix();
  }

  // The half toward the viewer is cut away: the plane holds the axis and faces away from the
  // camera, wherever it has been turned to.
  function placePlane() {
    const across = camera.position.clone().projectOnPlane(AXIS);
    if (across.lengthSq() > 0) plane.normal.copy(across.normalize().negate());
    plane.constant = cut ? 0 : 2 * reach;
    for (const cap of caps) cap.visible = cut;
  }

  function render() {
    const distance = camera.position.distanceTo(controls.target);
    camera.near = Math.max(distance - size, distance / 1000);
    camera.far = distance + size;
    camera.updateProjectionMatrix();
    placePlane();
    renderer.render(scene, camera);
  }

  function setCut(on) {
    cut = on;
    cutButton.setAttribute('aria-pressed', String(cut));
    render();
  }

  resize();
  const direction = new Vector3(
    Math.sin(AZIMUTH) * Math.cos(ELEVATION),
    Math.sin(ELEVATION),
    Math.cos(AZIMUTH) * Math.cos(ELEVATION),
  );
  camera.position
    .copy(controls.target)
    .addScaledVector(direction, framingDistance(box, camera, direction));
  controls.update();
  controls.addEventListener('change', render);
  new ResizeObserver(() => {
    resize();
    render();
  }).observe(view);
  cutButton.addEventListener('click', () => setCut(!cut));
  window.addEventListener('hashchange', () => setCut(window.location.hash === '#cut'));
  cutButton.disabled = false;
  setCut(cut);
  statusLine.hidden = true;
  // A context lost (the GPU process restarted, as a browser starting up may) is drawn again
  // once restored; the page is named once a picture is on the screen.
  const announce = () =>
    requestAnimationFrame(() => {
      if (!renderer.getContext().isContextLost()) document.title = pieceName;
    });
  canvas.addEventListener('webglcontextlost', () => {
    document.title = `${pieceName} (loading)`;
  });
  canvas.addEventListener('webglcontextrestored', () => {
    render();
    announce();
  });
  announce();
}

function start() {
  try {
    new GLTFLoader().parse(
      meshBytes(),
      '',
      (gltf) => {
        try {
          show(gltf.scene);
        } catch (error) {
          fail(`The piece cannot be shown: ${error.message}`);
        }
      },
      (error) => fail(`The mesh cannot be read: ${error.message}`),
    );
  } catch (error) {
    fail(`The mesh cannot be read: ${error.message}`);
  }
}

start();
