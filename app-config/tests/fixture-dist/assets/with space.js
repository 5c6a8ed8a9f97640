export default "spaced";
