import './style.css'
import 'vue-awesome-paginate/dist/style.css'
import { startApp } from './startApp.ts'

startApp()
